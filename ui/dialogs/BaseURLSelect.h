#pragma once

#include "Common/Forms/BaseModalForm.h"

#include <QStringList>

class QStringListModel;

namespace Ui
{
class TfmBaseURLSelect;
}

// The connect dialog: asks for a cluster's base URL, a user name and a
// password. It remembers the recently used base URLs (newest first, at most
// ten), the last one chosen and the last user name under the form key
// "BaseURLSelect"; the remembered URLs are offered as completions and the Up
// and Down keys step through them from any of the three edits. The password
// is never stored. A base URL that carries a user name or password in it
// (see HasUserInfo) is refused: credentials go in
// their own fields, so they never reach the list of remembered URLs, the
// tree or the log. URLs stored with credentials by an older version are read
// without them. The base URL is taken without the blanks around it; one
// that could not be used exactly as it is written (a port that is not a
// number, a query, a fragment, a path; see TEndpointURL::Problem) is refused
// with a message that says what to change, and the dialog stays open.
class TfmBaseURLSelect : public TfmBaseModalForm
{
  Q_OBJECT

public:
  explicit TfmBaseURLSelect(QWidget* AOwner = nullptr);
  ~TfmBaseURLSelect() override;

  // The values accepted with OK: the base URL without the blanks around
  // it, the user name and password exactly as typed.
  const QString& BaseURL() const { return FBaseURL; }
  const QString& UserName() const { return FUsername; }
  const QString& Password() const { return FPassword; }

  static const QString DefaultBaseURL;
  static const QString FormKey;
  // True when the text names a user or password before its host
  // ("http://user:secret@host:9200", "http://user:se/cr@t@host"), by the
  // rule of TEndpointClient::SplitUserInfo; an "@" after a host and port
  // ("http://host:9200/a@b", "http://host?x=@") is the path's or the query's,
  // and refused as such.
  static bool HasUserInfo(const QString& AURL);
  // AURL without its user information.
  static QString WithoutUserInfo(const QString& AURL);

protected:
  bool ValidateForm() override;
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
  void showEvent(QShowEvent* AEvent) override;

private:
  void FormShow();
  void ebBaseURLKeyDown(int AKey);
  void LoadBaseURLs();
  void SaveBaseURLs();
  qsizetype LookupIndexOf(const QString& AText) const;

  std::unique_ptr<Ui::TfmBaseURLSelect> FUi;
  QStringList FLookupItems;
  QStringListModel* FCompletions = nullptr;
  QString FBaseURL;
  QString FUsername;
  QString FPassword;
};
