#include "ui/tools/QueryForm.h"

#include "Common/Format.h"
#include "Common/JsonComments.h"
#include "Common/JsonValue.h"
#include "Common/Utilities.h"
#include "Common/Forms/Dialogs.h"
#include "ui/tools/EditorFont.h"
#include "ui/tools/History.h"
#include "ui/seams/UiText.h"
#include "ui_QueryForm.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QFontDialog>
#include <QKeyEvent>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStyle>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <optional>

namespace
{

const QByteArray Utf8BOM("\xEF\xBB\xBF", 3);

class TBusyCursor
{
public:
  TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
};

QString ReadString(const QString& AValueName)
{
  return ReadFormString(TfmQuery::FormKey(), AValueName);
}

int ClampFontSize(int ASize)
{
  if (ASize <= 0)
    return TfmQuery::DefaultFontSize;
  return std::clamp(ASize, TfmQuery::MinFontSize, TfmQuery::MaxFontSize);
}

// Line breaks of any kind (CR LF, CR, LF) as the editor's own LF.
QString ToEditorText(QString AText)
{
  AText.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  AText.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return AText;
}

// The editor's lines: its text split at line breaks; an empty editor has none.
QStringList EditorLines(const QString& AText)
{
  if (AText.isEmpty())
    return {};
  return AText.split(QLatin1Char('\n'));
}

// The text of a query file: the byte-order mark, when there is one, decides
// the encoding; without one the file is read as UTF-8 (the system's encoding),
// and a file that is not valid UTF-8 is read byte for byte as Latin-1 so that
// no byte of it turns into a replacement character.
QString DecodeQueryFile(const QByteArray& ABytes, TTextEncoding& AEncoding)
{
  if (ABytes.startsWith(Utf8BOM))
  {
    AEncoding = TTextEncoding::Utf8BOM;
    return QString::fromUtf8(ABytes.mid(3));
  }
  if (ABytes.startsWith("\xFF\xFE"))
  {
    AEncoding = TTextEncoding::Utf16LE;
    QStringDecoder LDecoder(QStringConverter::Utf16LE);
    return LDecoder.decode(ABytes.mid(2));
  }
  if (ABytes.startsWith("\xFE\xFF"))
  {
    AEncoding = TTextEncoding::Utf16BE;
    QStringDecoder LDecoder(QStringConverter::Utf16BE);
    return LDecoder.decode(ABytes.mid(2));
  }
  // Stateless: a sequence cut off at the end of the file is an error too,
  // rather than bytes kept back for input that never comes.
  QStringDecoder LDecoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  QString LText = LDecoder.decode(ABytes);
  if (LDecoder.hasError())
  {
    AEncoding = TTextEncoding::Latin1;
    return QString::fromLatin1(ABytes);
  }
  AEncoding = TTextEncoding::Utf8;
  return LText;
}

// The bytes of a query file in AEncoding, with that encoding's byte-order
// mark. A text that Latin-1 cannot hold is written as UTF-8 instead, so that
// no character typed into the editor is lost.
QByteArray EncodeQueryFile(const QString& AText, TTextEncoding AEncoding)
{
  switch (AEncoding)
  {
  case TTextEncoding::Utf8BOM:
    return Utf8BOM + AText.toUtf8();
  case TTextEncoding::Utf16LE:
  case TTextEncoding::Utf16BE:
  {
    const bool LLittleEndian = AEncoding == TTextEncoding::Utf16LE;
    QStringEncoder LEncoder(LLittleEndian ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
    QByteArray LBytes = LLittleEndian ? QByteArray("\xFF\xFE", 2) : QByteArray("\xFE\xFF", 2);
    LBytes += LEncoder.encode(AText);
    return LBytes;
  }
  case TTextEncoding::Latin1:
    if (std::all_of(AText.cbegin(), AText.cend(), [](QChar AChar) { return AChar.unicode() <= 0xFF; }))
      return AText.toLatin1();
    return AText.toUtf8();
  case TTextEncoding::Utf8:
    break;
  }
  return AText.toUtf8();
}

// Where a body on one line went wrong, as the editor shows the text.
struct TBodyFault
{
  QString Reason;
  bool QueryMissing = false; // the body holds no query where one is required
  int Position = 0; // in the editor's text
  qsizetype Line = 1;
  qsizetype Column = 1;
};

QString KindName(const TJsonValue& AValue)
{
  switch (AValue.Kind())
  {
  case TJsonValue::TKind::Array:
    return QStringLiteral("an array");
  case TJsonValue::TKind::String:
    return QStringLiteral("a string");
  case TJsonValue::TKind::Number:
    return QStringLiteral("a number");
  case TJsonValue::TKind::Bool:
    return QStringLiteral("a Boolean");
  case TJsonValue::TKind::Null:
  case TJsonValue::TKind::Object:
    break;
  }
  return QStringLiteral("null");
}

qsizetype FirstNonBlank(const QString& AText)
{
  qsizetype LPos = 0;
  while (LPos < AText.size() && AText.at(LPos).unicode() <= 0x20)
    ++LPos;
  return LPos;
}

// The index in AText of the character at ALine and AColumn (in characters,
// both from 1), as the parser counts them.
qsizetype IndexOf(const QString& AText, qsizetype ALine, qsizetype AColumn)
{
  qsizetype LPos = 0;
  for (qsizetype LLine = 1; LLine < ALine && LPos < AText.size(); ++LLine)
  {
    const qsizetype LBreak = AText.indexOf(QLatin1Char('\n'), LPos);
    LPos = LBreak < 0 ? AText.size() : LBreak + 1;
  }
  for (qsizetype I = 1; I < AColumn && LPos < AText.size(); ++I)
    LPos += AText.at(LPos).isHighSurrogate() && LPos + 1 < AText.size() && AText.at(LPos + 1).isLowSurrogate() ? 2 : 1;
  return LPos;
}

// The second name of a member named twice in one object, at any depth, of
// the well-formed JSON text AText: its index and its name. The servers from
// 6 on refuse such a body, and earlier ones keep one of the members without
// a word. Names compare as the server reads them, escapes decoded.
std::optional<std::pair<qsizetype, QString>> SecondMemberName(const QString& AText)
{
  struct TLevel
  {
    bool Object = false;
    bool ExpectName = false;
    QSet<QString> Names;
  };
  std::vector<TLevel> LLevels;
  for (qsizetype I = 0; I < AText.size(); ++I)
  {
    const QChar LChar = AText.at(I);
    if (LChar == QLatin1Char('"'))
    {
      const qsizetype LEnd = JsonStringEnd(AText, I);
      if (!LLevels.empty() && LLevels.back().Object && LLevels.back().ExpectName)
      {
        const QString LLiteral = AText.mid(I, LEnd - I);
        const QString LName =
            LLiteral.contains(QLatin1Char('\\')) ? TJsonValue::Parse(LLiteral).ScalarText() : LLiteral.mid(1, LLiteral.size() - 2);
        if (LLevels.back().Names.contains(LName))
          return std::pair(I, LName);
        LLevels.back().Names.insert(LName);
        LLevels.back().ExpectName = false;
      }
      I = LEnd - 1;
    }
    else if (LChar == QLatin1Char('{') || LChar == QLatin1Char('['))
      LLevels.push_back(TLevel{LChar == QLatin1Char('{'), LChar == QLatin1Char('{'), {}});
    else if ((LChar == QLatin1Char('}') || LChar == QLatin1Char(']')) && !LLevels.empty())
      LLevels.pop_back();
    else if (LChar == QLatin1Char(',') && !LLevels.empty() && LLevels.back().Object)
      LLevels.back().ExpectName = true;
  }
  return std::nullopt;
}

// Why ABody, the editor's text AEditorText on one line (each line break a
// blank, the blanks at both ends removed), is not exactly one JSON object as
// the server reads it (comments are blanks to it); nothing when it is one,
// or when it is blank (a request without a body) and AQueryRequired is false.
// A second value after the first, text after it or a value of another kind
// is refused: the server would run the first object and drop the rest. So is
// a member named twice in one object. With AQueryRequired the object must
// hold a "query" member that is not an empty object (a server of version 5
// takes "query": {} for no query at all).
std::optional<TBodyFault> BodyFault(const QString& AEditorText, const QString& ABody, bool AQueryRequired)
{
  qsizetype LUnclosed = -1;
  // Every character of the body stands at the same index in what the server reads.
  const QString LRead = JsonWithoutComments(ABody, &LUnclosed);
  TBodyFault LFault;
  qsizetype LIndex = FirstNonBlank(LRead);
  if (IsBlank(LRead))
  {
    if (!AQueryRequired)
      return std::nullopt;
    LFault.QueryMissing = true;
  }
  else if (LUnclosed >= 0)
  {
    LFault.Reason = QStringLiteral("Unclosed comment");
    LIndex = LUnclosed;
  }
  else
  {
    try
    {
      const TJsonValue LValue = TJsonValue::Parse(LRead);
      if (!LValue.IsObject())
        LFault.Reason = Format(QStringLiteral("%s where an object is expected"), {KindName(LValue)});
      else if (const auto LSecond = SecondMemberName(LRead))
      {
        LFault.Reason = Format(QStringLiteral("A second member named %s"), {TJsonValue::Quote(LSecond->second)});
        LIndex = LSecond->first;
      }
      else if (const TJsonValue* LQuery = LValue.Find(u"query");
               AQueryRequired && (!LQuery || (LQuery->IsObject() && LQuery->Count() == 0)))
        LFault.QueryMissing = true;
      else
        return std::nullopt;
    }
    catch (const EJsonParseError& E)
    {
      LFault.Reason = E.Reason().isEmpty() ? E.Message() : E.Reason();
      LIndex = IndexOf(LRead, std::max<qsizetype>(E.Line(), 1), std::max<qsizetype>(E.Column(), 1));
    }
  }
  // The body's characters are the editor's after the blanks trimmed at the
  // start (a line break became one blank).
  const qsizetype LPos = std::min(FirstNonBlank(AEditorText) + LIndex, AEditorText.size());
  LFault.Position = int(LPos);
  const qsizetype LLineStart = AEditorText.lastIndexOf(QLatin1Char('\n'), LPos - 1) + 1;
  LFault.Line = AEditorText.left(LPos).count(QLatin1Char('\n')) + 1;
  LFault.Column = 1;
  for (qsizetype I = LLineStart; I < LPos; ++I)
    if (!AEditorText.at(I).isLowSurrogate() || I == LLineStart || !AEditorText.at(I - 1).isHighSurrogate())
      ++LFault.Column;
  return LFault;
}

QFileDialog* NewTextFileDialog(QWidget* AParent, QFileDialog::AcceptMode AMode)
{
  auto* LDialog = new QFileDialog(AParent);
  LDialog->setAcceptMode(AMode);
  LDialog->setFileMode(AMode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
  LDialog->setDefaultSuffix(QStringLiteral("txt"));
  LDialog->setNameFilters({QStringLiteral("Text Files (*.txt)"), QStringLiteral("All Files (*)")});
  return LDialog;
}

}  // namespace

TfmQuery::TfmQuery(QWidget* AOwner, const QString& AURL, const QString& AQueryText)
  : QDialog(AOwner), FUi(std::make_unique<Ui::TfmQuery>())
{
  FUi->setupUi(this);
  FUi->btnPrevious->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
  FUi->btnNext->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));

  connect(FUi->btnOK, &QPushButton::clicked, this, &TfmQuery::btnOKClick);
  connect(FUi->btnCancel, &QPushButton::clicked, this, &TfmQuery::btnCancelClick);
  connect(FUi->btnOpen, &QPushButton::clicked, this, &TfmQuery::btnOpenClick);
  connect(FUi->btnSave, &QPushButton::clicked, this, &TfmQuery::btnSaveClick);
  connect(FUi->btnFont, &QPushButton::clicked, this, &TfmQuery::btnFontClick);
  connect(FUi->btnPrevious, &QPushButton::clicked, this, &TfmQuery::btnPreviousClick);
  connect(FUi->btnNext, &QPushButton::clicked, this, &TfmQuery::btnNextClick);
  FUi->memQuery->installEventFilter(this);

  FHistory = LoadHistory();
  if (FHistory->MoveLast())
    ShowHistoryEntry();
  if (!IsBlank(AQueryText))
  {
    FUi->memQuery->setPlainText(ToEditorText(AQueryText));
    FShowsHistoryEntry = false;
  }
  FUi->ebResource->setText(AURL);
  CopyFont(LoadFont());
  const int LCountIndex = LoadCount();
  FUi->cbCount->setCurrentIndex(LCountIndex >= 0 && LCountIndex < FUi->cbCount->count() ? LCountIndex : -1);
}

TfmQuery::~TfmQuery() = default;

std::unique_ptr<TRequestHistory> TfmQuery::LoadHistory()
{
  auto LHistory = std::make_unique<TRequestHistory>();
  LHistory->LoadFromRegKey(FormKey());
  return LHistory;
}

void TfmQuery::SaveHistory(const TRequestHistory& AHistory)
{
  AHistory.SaveToRegKey(FormKey());
}

TfmQuery::TEditorFont TfmQuery::LoadFont()
{
  // "FontHeight" is kept for the stored layout; the size decides the height.
  return LoadStoredFont(FormKey(), DefaultFontSize, [](int ASize, int) { return ClampFontSize(ASize); });
}

void TfmQuery::SaveFont(const TEditorFont& AFont)
{
  SaveStoredFont(FormKey(), AFont, ClampFontSize(AFont.Font.pointSize()));
}

int TfmQuery::LoadCount()
{
  bool LOk = false;
  const int LValue = ReadString(QStringLiteral("Count")).toInt(&LOk);
  return LOk ? LValue : 0;
}

void TfmQuery::SaveCount(int AItemIndex)
{
  TUtilities::SetFormKey(FormKey(), QStringLiteral("Count"), QString::number(AItemIndex));
}

TfmQuery::TEditorFont TfmQuery::EditorFont() const
{
  return {FUi->memQuery->font(), FEditorColor};
}

void TfmQuery::CopyFont(const TEditorFont& AFont)
{
  QFont LFont = AFont.Font;
  LFont.setPointSize(ClampFontSize(LFont.pointSize()));
  FUi->memQuery->setFont(LFont);
  FEditorColor = AFont.Color;
  QPalette LPalette = FUi->memQuery->palette();
  LPalette.setColor(QPalette::Text, FEditorColor.isValid() ? FEditorColor : palette().color(QPalette::Text));
  FUi->memQuery->setPalette(LPalette);
}

QString TfmQuery::EditorText() const
{
  // The raw text keeps every character as typed (the plain-text view turns a
  // no-break space into a blank); only the block separators become LF.
  QString LText = FUi->memQuery->document()->toRawText();
  LText.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  return LText;
}

void TfmQuery::ChangeFontSize(int ADelta)
{
  TEditorFont LFont = EditorFont();
  LFont.Font.setPointSize(std::clamp(ClampFontSize(LFont.Font.pointSize()) + ADelta, MinFontSize, MaxFontSize));
  CopyFont(LFont);
}

bool TfmQuery::eventFilter(QObject* AWatched, QEvent* AEvent)
{
  if (AWatched == FUi->memQuery && AEvent->type() == QEvent::KeyPress)
    return memQueryKeyDown(static_cast<QKeyEvent*>(AEvent));
  return QDialog::eventFilter(AWatched, AEvent);
}

bool TfmQuery::memQueryKeyDown(QKeyEvent* AEvent)
{
  const Qt::KeyboardModifiers LHeld =
    AEvent->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  if (LHeld != Qt::ControlModifier)
    return false;
  bool LHandled = false;
  if (AEvent->modifiers() & Qt::KeypadModifier)
  {
    if (AEvent->key() == Qt::Key_Plus)
    {
      ChangeFontSize(1);
      LHandled = true;
    }
    else if (AEvent->key() == Qt::Key_Minus)
    {
      ChangeFontSize(-1);
      LHandled = true;
    }
  }
  // Store the font; a font already stored as it is needs no second write
  // (Ctrl is also held for copying, pasting and undoing).
  const TEditorFont LFont = EditorFont();
  if (!FLastSavedFont || FLastSavedFont->Font != LFont.Font || FLastSavedFont->Color != LFont.Color)
  {
    SaveFont(LFont);
    FLastSavedFont = LFont;
  }
  return LHandled;
}

void TfmQuery::btnOKClick()
{
  const QString LText = EditorText();
  QString LJoined;
  for (const QString& LLine : EditorLines(LText))
  {
    LJoined += LLine;
    LJoined += QLatin1Char(' ');
  }
  const QString LBody = TrimBlanks(LJoined);
  // Only what the server reads whole is sent: the text stays in the editor,
  // the cursor where it went wrong, for the user to mend it.
  if (const std::optional<TBodyFault> LFault = BodyFault(LText, LBody, !FQueryRequiredText.isEmpty()))
  {
    QTextCursor LCursor = FUi->memQuery->textCursor();
    LCursor.setPosition(std::min(LFault->Position, FUi->memQuery->document()->characterCount() - 1));
    FUi->memQuery->setTextCursor(LCursor);
    FUi->memQuery->setFocus();
    if (LFault->QueryMissing)
    {
      ShowError(this, FQueryRequiredText + QStringLiteral("\nNothing was sent."));
      return;
    }
    QString LReason = LFault->Reason;
    if (!LReason.isEmpty())
      LReason[0] = LReason.at(0).toUpper();
    ShowError(this, Format(QStringLiteral("The query must be one JSON object.\n%s at line %d, column %d.\nNothing was sent."),
                           {LReason, LFault->Line, LFault->Column}));
    return;
  }
  FQueryText = LBody;

  FHistory->Add(LText);
  FHistory->MoveLast();
  FResource = FUi->ebResource->text();
  bool LOk = false;
  const int LCount = FUi->cbCount->currentIndex() >= 0 ? FUi->cbCount->currentText().toInt(&LOk) : 0;
  FCount = LOk ? LCount : 10;

  SaveHistory(*FHistory);
  SaveCount(FUi->cbCount->currentIndex());
  accept();
}

void TfmQuery::btnCancelClick()
{
  reject();
}

void TfmQuery::btnOpenClick()
{
  std::unique_ptr<QFileDialog> LDialog(NewTextFileDialog(this, QFileDialog::AcceptOpen));
  const QString LFileName = TDialogs::Instance().ExecFileDialog(LDialog.get());
  LDialog.reset();
  if (LFileName.isEmpty())
    return;

  try
  {
    QFile LFile(LFileName);
    if (!LFile.open(QIODevice::ReadOnly))
      throw EError(LFile.errorString());
    const QByteArray LBytes = LFile.readAll();
    if (LFile.error() != QFileDevice::NoError)
      throw EError(LFile.errorString());
    TTextEncoding LEncoding = TTextEncoding::Utf8;
    QString LText = ToEditorText(DecodeQueryFile(LBytes, LEncoding));
    if (LText.endsWith(QLatin1Char('\n')))
      LText.chop(1);  // the last line's break ends that line; it starts no new one
    FUi->memQuery->setPlainText(LText);
    FLastFileEncoding = LEncoding;
  }
  catch (const EError& E)
  {
    ShowError(this, Format(QStringLiteral("Error loading file %s: %s"), {LFileName, E.Message()}));
  }
}

void TfmQuery::btnSaveClick()
{
  std::unique_ptr<QFileDialog> LDialog(NewTextFileDialog(this, QFileDialog::AcceptSave));
  const QString LFileName = TDialogs::Instance().ExecFileDialog(LDialog.get());
  LDialog.reset();
  if (LFileName.isEmpty())
    return;

  bool LFailed = false;
  QString LError;
  {
    TBusyCursor LBusy;
    // Every line ends with CR LF, in the encoding of the last file opened.
    QString LText;
    for (const QString& LLine : EditorLines(EditorText()))
      LText += LLine + QStringLiteral("\r\n");
    const QByteArray LBytes = EncodeQueryFile(LText, FLastFileEncoding);
    QSaveFile LFile(LFileName);
    if (!LFile.open(QIODevice::WriteOnly) || LFile.write(LBytes) != LBytes.size() || !LFile.commit())
    {
      LFailed = true;
      LError = LFile.errorString();
    }
  }
  if (LFailed)
    ShowError(this, Format(QStringLiteral("Error saving to file %s: %s"), {LFileName, LError}));
}

void TfmQuery::btnFontClick()
{
  QFontDialog LDialog(FUi->memQuery->font(), this);
  if (ShowModal(&LDialog) != mrOk)
    return;
  TEditorFont LFont = EditorFont();
  LFont.Font = LDialog.currentFont();
  CopyFont(LFont);
  FLastSavedFont = EditorFont();
  SaveFont(*FLastSavedFont);
}

void TfmQuery::ShowHistoryEntry()
{
  FUi->memQuery->setPlainText(ToEditorText(FHistory->Current()));
  FShowsHistoryEntry = true;
}

void TfmQuery::btnPreviousClick()
{
  // A text the window was opened with stands after the newest entry: the
  // step back from it shows the newest one.
  if (!FShowsHistoryEntry)
  {
    if (FHistory->Count() > 0)
    {
      FHistory->MoveLast();
      ShowHistoryEntry();
    }
    return;
  }
  if (FHistory->MovePrevious())
    ShowHistoryEntry();
}

void TfmQuery::btnNextClick()
{
  if (FHistory->MoveNext())
    ShowHistoryEntry();
}
