#pragma once

#include "ui/tools/EditorFont.h"

#include <QColor>
#include <QDialog>
#include <QFont>
#include <QString>

#include <memory>

class QKeyEvent;
class QPlainTextEdit;
class TRequestHistory;

namespace Ui
{
class TfmConsole;
}

// The modal window in which the user sends any raw REST request to one
// cluster: a resource path typed by the user, the method chosen by one of five
// buttons, a body for PUT and POST, and the answer (or the failure) in a
// second text area. Every request sent is remembered with its body in a
// history kept under the settings group "ConsoleForm" (a request that carries
// a secret is kept for this run only, see TRequestHistory); the fonts of the two text areas are
// kept under "ConsoleFormMemo0" and "ConsoleFormMemo1".
class TfmConsole : public QDialog
{
  Q_OBJECT

public:
  // A text area's font as it is stored: a font and a text colour (invalid =
  // the palette's own text colour).
  using TConsoleFont = TStoredFont;

  static constexpr int DefaultFontSize = 10;
  // The most of an answer the response area shows; a longer answer shows its
  // start and a last line saying how long it is, so that a huge answer
  // neither fills the memory nor freezes the text area's layout.
  static constexpr qsizetype ResponseExcerptChars = 512 * 1024;
  // Keypad "-" makes the font no smaller than this: a font needs a size above 0.
  static constexpr int MinFontSize = 1;

  // ABaseURL, AUserName and APassword: the cluster the window sends to, with
  // its own credentials. The password is kept in memory only.
  TfmConsole(QWidget* AOwner, const QString& ABaseURL, const QString& AUserName, const QString& APassword);
  ~TfmConsole() override;

  static QString FormKey() { return QStringLiteral("ConsoleForm"); }
  // "ConsoleFormMemo%d" with a text area's tag: 0 the request, 1 the response.
  static QString MemoFormKey(int ATag);
  // Separates the resource from the body in a history entry.
  static QChar EntrySeparator() { return QChar(4); }

  // The stored font of the text area with that tag, or the default
  // ("Courier New", 10 points) when none is stored.
  static TConsoleFont LoadFont(int ATag);
  static void SaveFont(const TConsoleFont& AFont, int ATag);

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
  void keyPressEvent(QKeyEvent* AEvent) override;

private Q_SLOTS:
  void btnCloseClick();
  void btnGetClick();
  void btnPutClick();
  void btnPostClick();
  void btnDeleteClick();
  void btnHeadClick();
  void btnPreviousClick();
  void btnNextClick();

private:
  enum class TMethod
  {
    Get,
    Put,
    Post,
    Delete,
    Head
  };

  void Send(TMethod AMethod);
  void LoadHistory();
  void SaveHistory();
  void AddToHistory(const QString& AResource, const QString& ABody);
  void ShowHistoryEntry(const QString& AEntry);
  void ShowResponse(const QString& AText);
  // The request area's text with its lines separated by CR LF, no line break added at the end.
  QString RequestBody() const;

  bool memRequestKeyDown(QPlainTextEdit* AMemo, QKeyEvent* AEvent);
  bool memRequestKeyPress(QPlainTextEdit* AMemo, QKeyEvent* AEvent);
  int MemoTag(const QPlainTextEdit* AMemo) const;
  TConsoleFont MemoFont(const QPlainTextEdit* AMemo) const;
  void CopyFont(const TConsoleFont& AFont, QPlainTextEdit* AMemo);

  std::unique_ptr<Ui::TfmConsole> FUi;
  std::unique_ptr<TRequestHistory> FHistory;
  QString FBaseURL;
  QString FUserName;
  QString FPassword;
  // The text colour of each text area by tag; invalid while it is the palette's own.
  QColor FMemoColors[2];
};
