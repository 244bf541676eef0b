#pragma once

#include "ui/tools/EditorFont.h"

#include <QColor>
#include <QDialog>
#include <QFont>
#include <QString>

#include <memory>
#include <optional>

class TRequestHistory;
class QKeyEvent;

namespace Ui
{
class TfmQuery;
}

// The modal window in which the user edits the request of a document command:
// the resource path, a JSON body with a remembered history, and a result count.
// It sends nothing itself: after ShowModal returned mrOk the caller reads
// Resource(), QueryText() and Count(). OK takes a blank body or exactly one
// JSON object as the server reads it (comments are blanks; no member named
// twice in one object), and otherwise keeps the window open with the text as
// typed and the cursor where it went wrong. Its history (a body that carries a secret is
// kept for this run only, see TRequestHistory), editor font and count are kept under
// the settings group "QueryForm".
// How a query text file is encoded: read from its byte-order mark (UTF-8
// without one, and byte for byte as Latin-1 when it is not valid UTF-8).
enum class TTextEncoding
{
  Utf8,
  Utf8BOM,
  Utf16LE,
  Utf16BE,
  Latin1
};

class TfmQuery : public QDialog
{
  Q_OBJECT

public:
  // The editor font as it is stored: a font and a text colour (invalid = the
  // palette's own text colour).
  using TEditorFont = TStoredFont;

  static constexpr int MinFontSize = 6;
  static constexpr int MaxFontSize = 72;
  static constexpr int DefaultFontSize = 10;

  // AURL fills the resource; a non-blank AQueryText replaces the newest body
  // of the history in the editor.
  TfmQuery(QWidget* AOwner, const QString& AURL, const QString& AQueryText);
  ~TfmQuery() override;

  // OK then takes only a body that holds a query: one JSON object with a
  // "query" member that is not an empty object. AMessage tells the user
  // why a body without one is refused.
  void RequireQuery(const QString& AMessage) { FQueryRequiredText = AMessage; }

  const QString& Resource() const { return FResource; }
  // The body on one line: each line break of the editor became a blank.
  const QString& QueryText() const { return FQueryText; }
  int Count() const { return FCount; }

  static QString FormKey() { return QStringLiteral("QueryForm"); }

  static std::unique_ptr<TRequestHistory> LoadHistory();
  static void SaveHistory(const TRequestHistory& AHistory);
  static TEditorFont LoadFont();
  static void SaveFont(const TEditorFont& AFont);
  static int LoadCount();
  static void SaveCount(int AItemIndex);

  // The editor's current font, and setting it (the size kept within bounds).
  TEditorFont EditorFont() const;
  void CopyFont(const TEditorFont& AFont);

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private Q_SLOTS:
  void btnOKClick();
  void btnCancelClick();
  void btnOpenClick();
  void btnSaveClick();
  void btnFontClick();
  void btnPreviousClick();
  void btnNextClick();

private:
  bool memQueryKeyDown(QKeyEvent* AEvent);
  void ChangeFontSize(int ADelta);
  // The editor's text exactly as shown, lines separated by LF.
  QString EditorText() const;
  void ShowHistoryEntry();

  std::unique_ptr<Ui::TfmQuery> FUi;
  QString FResource;
  QString FQueryText;
  std::unique_ptr<TRequestHistory> FHistory;
  int FCount = 10;
  // The editor's text colour; invalid while it is the palette's own.
  QColor FEditorColor;
  // The editor font as this window last stored it.
  std::optional<TEditorFont> FLastSavedFont;
  // How the last file opened into the editor was encoded; a save writes
  // the same way (UTF-8 when no file was opened).
  TTextEncoding FLastFileEncoding = TTextEncoding::Utf8;
  // Why a body without a query is refused; empty when any body is taken.
  QString FQueryRequiredText;
  // Whether the editor shows the history's current entry; false while it
  // shows the text the window was opened with.
  bool FShowsHistoryEntry = false;
};
