#include "ui/tools/Console.h"

#include "Common/Format.h"
#include "Common/Utilities.h"
#include "cluster/EndPointClient.h"
#include "ui/seams/ClusterRequest.h"
#include "Common/Forms/CommandGuard.h"
#include "ui/tools/EditorFont.h"
#include "ui/tools/History.h"
#include "ui/seams/Confirmation.h"
#include "ui/seams/UiText.h"
#include "ui_Console.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QStyle>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace
{

// The font's size in whole points, whether it was set in points or in pixels.
int PointSizeOf(const QFont& AFont)
{
  if (AFont.pointSize() > 0)
    return AFont.pointSize();
  if (AFont.pixelSize() > 0)
    return StoredHeightToPoints(AFont.pixelSize());
  return TfmConsole::DefaultFontSize;
}

// Line breaks of any kind (CR LF, CR, LF) as the text area's own LF, so that
// every line of an answer shows as a line.
QString ToMemoText(QString AText)
{
  AText.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  AText.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return AText;
}

// At most AMax characters of AText (no surrogate pair cut in two); when
// AText is longer, a last line tells how long it is.
QString ExcerptOf(const QString& AText, qsizetype AMax)
{
  if (AText.size() <= AMax)
    return AText;
  qsizetype End = AMax;
  if (End > 0 && AText.at(End - 1).isHighSurrogate())
    --End;
  return AText.left(End) + QStringLiteral("\n\n[The answer is %1 characters long; the first %2 are shown]")
                               .arg(TUtilities::IntToStrWithSeperators(AText.size()),
                                    TUtilities::IntToStrWithSeperators(End));
}

// A text area's whole text exactly as shown, lines separated by LF. The raw
// text keeps every character as typed (the plain-text form would turn a
// no-break space into a blank).
QString MemoText(const QPlainTextEdit* AMemo)
{
  QString Text = AMemo->document()->toRawText();
  Text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  Text.replace(QChar::LineSeparator, QLatin1Char('\n'));
  return Text;
}

} // namespace

TfmConsole::TfmConsole(QWidget* AOwner, const QString& ABaseURL, const QString& AUserName, const QString& APassword)
    : QDialog(AOwner), FUi(std::make_unique<Ui::TfmConsole>()), FBaseURL(ABaseURL), FUserName(AUserName),
      FPassword(APassword)
{
  FUi->setupUi(this);
  FUi->btnPrevious->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
  FUi->btnNext->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));

  connect(FUi->btnClose, &QPushButton::clicked, this, &TfmConsole::btnCloseClick);
  connect(FUi->btnGet, &QPushButton::clicked, this, &TfmConsole::btnGetClick);
  connect(FUi->btnPut, &QPushButton::clicked, this, &TfmConsole::btnPutClick);
  connect(FUi->btnPost, &QPushButton::clicked, this, &TfmConsole::btnPostClick);
  connect(FUi->btnDelete, &QPushButton::clicked, this, &TfmConsole::btnDeleteClick);
  connect(FUi->btnHead, &QPushButton::clicked, this, &TfmConsole::btnHeadClick);
  connect(FUi->btnPrevious, &QPushButton::clicked, this, &TfmConsole::btnPreviousClick);
  connect(FUi->btnNext, &QPushButton::clicked, this, &TfmConsole::btnNextClick);
  FUi->memRequest->installEventFilter(this);
  FUi->memResponse->installEventFilter(this);

  // The label shows the base URL as the base of the typed resource; the
  // group box's layout keeps the resource edit 8 pixels after it and 8
  // pixels before the box's right edge, at any window width.
  QString URL = ABaseURL;
  if (!URL.isEmpty() && !URL.endsWith(QLatin1Char('/')))
    URL += QLatin1Char('/');
  FUi->lbURL->setText(URL);

  LoadHistory();
  if (FHistory->MoveLast())
    ShowHistoryEntry(FHistory->Current());

  for (QPlainTextEdit* Memo : {FUi->memRequest, FUi->memResponse})
    CopyFont(LoadFont(MemoTag(Memo)), Memo);

  FUi->pcConsole->setCurrentWidget(FUi->tsRequest);
}

TfmConsole::~TfmConsole() = default;

QString TfmConsole::MemoFormKey(int ATag)
{
  return Format(QStringLiteral("ConsoleFormMemo%d"), {ATag});
}

// ---- sending ----------------------------------------------------------------

void TfmConsole::btnCloseClick()
{
  close();
}

void TfmConsole::btnGetClick()
{
  Send(TMethod::Get);
}

void TfmConsole::btnPutClick()
{
  Send(TMethod::Put);
}

void TfmConsole::btnPostClick()
{
  Send(TMethod::Post);
}

void TfmConsole::btnDeleteClick()
{
  Send(TMethod::Delete);
}

void TfmConsole::btnHeadClick()
{
  Send(TMethod::Head);
}

QString TfmConsole::RequestBody() const
{
  QString Body = MemoText(FUi->memRequest);
  Body.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return Body;
}

void TfmConsole::Send(TMethod AMethod)
{
  RunCommand(this,
             [this, AMethod]()
             {
               const QString Resource = FUi->ebURL->text();
               const QString Body = RequestBody();
               // A DELETE removes what it names for good: the user sees what and
               // where first, and Enter alone does not send it.
               if (AMethod == TMethod::Delete &&
                   !ConfirmDestructive(this, Format(QStringLiteral("Send DELETE %s?"), {Resource}),
                                       {{FBaseURL, Resource}}))
                 return;
               // Remembered before it is sent, so a request that fails can be
               // corrected and sent again. The request shown is now the newest
               // entry, so "Previous" goes on from it.
               AddToHistory(Resource, Body);
               FHistory->MoveLast();
               SaveHistory();

               // The resource is the user's own request and goes as typed; the
               // client percent-encodes only blanks, control and non-ASCII characters.
               TClusterRequest Request(FUi->lbURL->text(), FUserName, FPassword, Resource);
               // The console keeps no log of what it sends.
               Request.SetLogLine(QString());
               if (AMethod == TMethod::Head)
               {
                 // HEAD reports every outcome, an unreachable cluster included (-1), by its status code.
                 const int Code = Request.Head();
                 ShowResponse(Format(QStringLiteral("Response Code: %d"), {Code}));
               }
               else
               {
                 try
                 {
                   QString Text;
                   switch (AMethod)
                   {
                   case TMethod::Put:
                     Text = Request.Put(Body);
                     break;
                   case TMethod::Post:
                     Text = Request.Post(Body);
                     break;
                   case TMethod::Delete:
                     Text = Request.Delete();
                     break;
                   default:
                     Text = Request.Get();
                     break;
                   }
                   ShowResponse(Text);
                 }
                 catch (const EEndpointError& E)
                 {
                   // The status line, the message when it says more than the
                   // status line, then what the cluster said about it: the
                   // error document names the reason.
                   QStringList Lines{Request.StatusText()};
                   if (E.Message() != Request.StatusText())
                     Lines.append(E.Message());
                   if (!E.Body().isEmpty())
                     Lines.append(E.Body());
                   // The client keeps only the start of a long body.
                   const qint64 Kept = E.Body().toUtf8().size();
                   if (!E.Body().isEmpty() && E.BodyLength() > Kept)
                     Lines.append(QStringLiteral("\n[The body is %1 bytes long; the first %2 are shown]")
                                      .arg(TUtilities::IntToStrWithSeperators(E.BodyLength()),
                                           TUtilities::IntToStrWithSeperators(Kept)));
                   ShowResponse(Lines.join(QLatin1Char('\n')));
                 }
                 catch (const std::exception& E)
                 {
                   ShowResponse(QStringList{Request.StatusText(), ExceptionMessage(E)}.join(QLatin1Char('\n')));
                 }
               }
               FUi->pcConsole->setCurrentWidget(FUi->tsResponse);
             });
}

void TfmConsole::ShowResponse(const QString& AText)
{
  FUi->memResponse->setPlainText(ToMemoText(ExcerptOf(AText, ResponseExcerptChars)));
}

// ---- history ----------------------------------------------------------------

void TfmConsole::LoadHistory()
{
  FHistory = std::make_unique<TRequestHistory>();
  FHistory->LoadFromRegKey(FormKey());
}

// A request that carries a secret is not written (TRequestHistory).
void TfmConsole::SaveHistory()
{
  FHistory->SaveToRegKey(FormKey());
}

void TfmConsole::AddToHistory(const QString& AResource, const QString& ABody)
{
  FHistory->Add(AResource + EntrySeparator() + ABody);
}

void TfmConsole::ShowHistoryEntry(const QString& AEntry)
{
  const QStringList Parts = AEntry.isEmpty() ? QStringList() : AEntry.split(EntrySeparator());
  if (!Parts.isEmpty())
    FUi->ebURL->setText(Parts.at(0));
  FUi->memRequest->clear();
  if (Parts.size() >= 2)
    FUi->memRequest->setPlainText(ToMemoText(Parts.at(1)));
}

void TfmConsole::btnPreviousClick()
{
  RunCommand(this,
             [this]()
             {
               if (FHistory->MovePrevious())
                 ShowHistoryEntry(FHistory->Current());
             });
}

void TfmConsole::btnNextClick()
{
  RunCommand(this,
             [this]()
             {
               if (FHistory->MoveNext())
                 ShowHistoryEntry(FHistory->Current());
             });
}

// ---- keyboard ---------------------------------------------------------------

bool TfmConsole::eventFilter(QObject* AWatched, QEvent* AEvent)
{
  if (AEvent->type() == QEvent::KeyPress && (AWatched == FUi->memRequest || AWatched == FUi->memResponse))
  {
    auto* Memo = static_cast<QPlainTextEdit*>(AWatched);
    auto* Key = static_cast<QKeyEvent*>(AEvent);
    bool Consumed = false;
    RunCommand(this, [&]() { Consumed = memRequestKeyDown(Memo, Key) || memRequestKeyPress(Memo, Key); });
    return Consumed;
  }
  return QDialog::eventFilter(AWatched, AEvent);
}

void TfmConsole::keyPressEvent(QKeyEvent* AEvent)
{
  // The window closes with its Close button only: Escape would throw away a
  // request typed but not yet sent.
  if (AEvent->key() == Qt::Key_Escape && AEvent->modifiers() == Qt::NoModifier)
  {
    AEvent->accept();
    return;
  }
  QDialog::keyPressEvent(AEvent);
}

bool TfmConsole::memRequestKeyDown(QPlainTextEdit* AMemo, QKeyEvent* AEvent)
{
  const Qt::KeyboardModifiers Held =
      AEvent->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  if (Held != Qt::ControlModifier)
    return false;
  bool Consumed = false;
  if ((AEvent->modifiers() & Qt::KeypadModifier) && (AEvent->key() == Qt::Key_Plus || AEvent->key() == Qt::Key_Minus))
  {
    TConsoleFont Font = MemoFont(AMemo);
    const int Delta = AEvent->key() == Qt::Key_Plus ? 1 : -1;
    Font.Font.setPointSize(std::max(MinFontSize, PointSizeOf(Font.Font) + Delta));
    CopyFont(Font, AMemo);
    Consumed = true;
  }
  // Every key pressed with Ctrl alone stores the font, so a change survives
  // even when the window is closed at once.
  SaveFont(MemoFont(AMemo), MemoTag(AMemo));
  return Consumed;
}

bool TfmConsole::memRequestKeyPress(QPlainTextEdit* AMemo, QKeyEvent* AEvent)
{
  // The control characters Ctrl+A, Ctrl+C, Ctrl+X and Ctrl+Z (with or without Shift).
  if (!(AEvent->modifiers() & Qt::ControlModifier) || (AEvent->modifiers() & Qt::AltModifier))
    return false;
  switch (AEvent->key())
  {
  case Qt::Key_A:
    AMemo->selectAll();
    return true;
  case Qt::Key_C:
    QGuiApplication::clipboard()->setText(MemoText(AMemo));
    return true;
  case Qt::Key_X:
  {
    QGuiApplication::clipboard()->setText(MemoText(AMemo));
    QTextCursor Cursor(AMemo->document());
    Cursor.select(QTextCursor::Document);
    Cursor.removeSelectedText();
    return true;
  }
  case Qt::Key_Z:
    AMemo->undo();
    return true;
  default:
    return false;
  }
}

// ---- fonts ------------------------------------------------------------------

int TfmConsole::MemoTag(const QPlainTextEdit* AMemo) const
{
  return AMemo->property("Tag").toInt();
}

TfmConsole::TConsoleFont TfmConsole::MemoFont(const QPlainTextEdit* AMemo) const
{
  const int Tag = MemoTag(AMemo);
  return {AMemo->font(), Tag >= 0 && Tag < 2 ? FMemoColors[Tag] : QColor()};
}

void TfmConsole::CopyFont(const TConsoleFont& AFont, QPlainTextEdit* AMemo)
{
  AMemo->setFont(AFont.Font);
  const int Tag = MemoTag(AMemo);
  if (Tag >= 0 && Tag < 2)
    FMemoColors[Tag] = AFont.Color;
  QPalette Palette = AMemo->palette();
  Palette.setColor(QPalette::Text, AFont.Color.isValid() ? AFont.Color : palette().color(QPalette::Text));
  AMemo->setPalette(Palette);
}

TfmConsole::TConsoleFont TfmConsole::LoadFont(int ATag)
{
  // The size decides; without one the height does, and without either the default stays.
  return LoadStoredFont(MemoFormKey(ATag), DefaultFontSize,
                        [](int ASize, int AHeight)
                        {
                          if (ASize > 0)
                            return ASize;
                          return AHeight != 0 ? StoredHeightToPoints(AHeight) : DefaultFontSize;
                        });
}

void TfmConsole::SaveFont(const TConsoleFont& AFont, int ATag)
{
  SaveStoredFont(MemoFormKey(ATag), AFont, PointSizeOf(AFont.Font));
}
