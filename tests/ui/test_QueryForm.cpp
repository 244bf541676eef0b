// The query dialog: start-up from history and settings, confirming, history
// stepping, the editor font and its bounds, opening and saving query texts.
#include "ui/tools/QueryForm.h"

#include "Common/Utilities.h"
#include "Common/Forms/Dialogs.h"
#include "ui/tools/History.h"

#include "UiTestHelper.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFontDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace
{

// Answers the window's file dialogs, font dialog and message boxes.
class TFakeDialogs : public TDialogs
{
public:
  QStringList FileAnswers;  // one per file dialog; an empty text cancels
  QStringList Messages;
  // Recorded for each file dialog in the order shown, together with Suffixes and Filters, and not
  // cleared within a test. Comparing the full list therefore also proves how many dialogs were
  // opened.
  QList<QFileDialog::AcceptMode> FileModes;
  QStringList Suffixes;
  QList<QStringList> Filters;
  // Stands in for the user in a modal dialog: it gets the live dialog, may change it, and returns
  // the modal result. Left unset, ExecModal answers mrCancel.
  std::function<int(QDialog*)> OnModal;

  int ExecModal(QDialog* ADialog) override { return OnModal ? OnModal(ADialog) : mrCancel; }
  int MessageDlg(QWidget*, const QString& AText, TMsgDlgType, TMsgDlgButtons, const QString&) override
  {
    // The text is kept instead of shown, so a test can compare it, or check that the list is empty
    // to prove that no message came up.
    Messages << AText;
    return mrOk;
  }
  QString ExecFileDialog(QFileDialog* ADialog) override
  {
    // What the form set on the dialog is recorded before the answer is chosen, so a cancelled
    // dialog leaves its record too.
    FileModes << ADialog->acceptMode();
    Suffixes << ADialog->defaultSuffix();
    Filters << ADialog->nameFilters();
    // Answers are used up from the front, so a test that opens and then saves queues the two names
    // in that order. With none left the dialog counts as cancelled.
    return FileAnswers.isEmpty() ? QString() : FileAnswers.takeFirst();
  }
};

// Reads what the form has stored, bypassing the form. A value that was not stored reads as an
// empty text, which the font test uses to show that cancelling stores nothing.
QString Setting(const QString& AValueName)
{
  return TUtilities::GetFormKey(QStringLiteral("QueryForm"), AValueName);
}

int IntSetting(const QString& AValueName)
{
  return TUtilities::GetIntegerFormKey(QStringLiteral("QueryForm"), AValueName);
}

// A file that cannot be opened gives the same empty result as an empty file, so a check that
// something is absent needs a second check that the file was really read.
QByteArray ReadFile(const QString& AFileName)
{
  QFile LFile(AFileName);
  return LFile.open(QIODevice::ReadOnly) ? LFile.readAll() : QByteArray();
}

// Bytes go out as given, without text mode, so the line breaks and byte-order marks of a test row
// reach the disk unchanged. A failing check leaves this helper only: the test is marked as failed,
// but its caller runs on.
void WriteFile(const QString& AFileName, const QByteArray& ABytes)
{
  QFile LFile(AFileName);
  QVERIFY(LFile.open(QIODevice::WriteOnly));
  QCOMPARE(LFile.write(ABytes), ABytes.size());
}

}  // namespace

// Qt Test runs the private slots as tests, with init before and cleanup after each one and each
// data row. A slot ending in _data fills the rows for the slot of the same name. As the settings
// folder is new each time, a test sees just the stored values that it made itself.
class TestQueryForm : public QObject
{
  Q_OBJECT

private:
  // Holds the settings folder as well as the query files of the running test. Destroying it
  // deletes them from the disk.
  std::unique_ptr<QTemporaryDir> FDir;
  // Owned here, while TDialogs gets a plain pointer; cleanup must therefore unset that pointer
  // before this object is freed.
  std::unique_ptr<TFakeDialogs> FDialogs;

  // The widgets are found by object name, so renaming one in the form makes these helpers return
  // null and the tests crash or fail.
  static QPlainTextEdit* Editor(TfmQuery& AForm) { return AForm.findChild<QPlainTextEdit*>(QStringLiteral("memQuery")); }
  static QPushButton* Button(TfmQuery& AForm, const char* AName)
  {
    return AForm.findChild<QPushButton*>(QString::fromLatin1(AName));
  }
  static QComboBox* CountBox(TfmQuery& AForm) { return AForm.findChild<QComboBox*>(QStringLiteral("cbCount")); }

  // Confirms AText in a window of its own, as the document commands do.
  static void Confirm(const QString& AText)
  {
    // The window is gone when this returns, so whatever a later window shows must have come
    // through the history. The result is not checked here: AText has to be a body that OK accepts,
    // or nothing is stored.
    TfmQuery LForm(nullptr, QStringLiteral("logs/_search"), QString());
    Editor(LForm)->setPlainText(AText);
    QTest::mouseClick(Button(LForm, "btnOK"), Qt::LeftButton);
  }

  // The key goes straight to the editor, so the window need not be shown. Both modifiers are sent
  // because the resize keys are Ctrl with a key of the keypad.
  static void PressInEditor(TfmQuery& AForm, Qt::Key AKey, int ATimes)
  {
    for (int I = 0; I < ATimes; ++I)
      QTest::keyClick(Editor(AForm), AKey, Qt::ControlModifier | Qt::KeypadModifier);
  }

private Q_SLOTS:
  void init()
  {
    // The folder must exist and be set before a form or a THistory is created, since both read the
    // settings. If the check on the folder fails, Qt Test skips the test itself.
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
    TUtilities::SetSettingsFolder(FDir->filePath(QStringLiteral("settings")));
    FDialogs = std::make_unique<TFakeDialogs>();
    TDialogs::SetInstance(FDialogs.get());
  }

  void cleanup()
  {
    // Unset first, so that TDialogs does not hold a pointer to the fake once the next line has
    // freed it.
    TDialogs::SetInstance(nullptr);
    FDialogs.reset();
    FDir.reset();
  }

  void StartsFromHistoryOrCallerText()
  {
    {
      // Nothing is stored yet, so this window shows the bare defaults: no text, the caller's
      // resource and the first count.
      TfmQuery LForm(nullptr, QStringLiteral("logs/doc/_search"), QString());
      QCOMPARE(Editor(LForm)->toPlainText(), QString());
      QCOMPARE(LForm.findChild<QLineEdit*>(QStringLiteral("ebResource"))->text(), QStringLiteral("logs/doc/_search"));
      QCOMPARE(CountBox(LForm)->currentIndex(), 0);  // no stored count reads as the first item
      QCOMPARE(LForm.windowTitle(), QStringLiteral("Query"));
    }
    // The order matters: the second body becomes the newest entry, which a window without caller
    // text starts with, and this one is reached by stepping back past it.
    Confirm(QStringLiteral("{\n  \"size\": 1\n}"));
    Confirm(QStringLiteral("{ \"newest\": true }"));
    {
      TfmQuery LForm(nullptr, QString(), QStringLiteral("   "));  // a blank text does not replace the newest body
      QCOMPARE(Editor(LForm)->toPlainText(), QStringLiteral("{ \"newest\": true }"));
    }
    {
      // The CR LF breaks of the caller come back as plain LF, because the editor holds lines and
      // not the break characters.
      TfmQuery LForm(nullptr, QString(), QStringLiteral("{\r\n  \"caller\": 1\r\n}"));
      QCOMPARE(Editor(LForm)->toPlainText(), QStringLiteral("{\n  \"caller\": 1\n}"));
      // The caller's text stands after the newest entry: Next has nowhere to
      // go, Previous shows the newest entry, then the one before it.
      QTest::mouseClick(Button(LForm, "btnNext"), Qt::LeftButton);
      QCOMPARE(Editor(LForm)->toPlainText(), QStringLiteral("{\n  \"caller\": 1\n}"));
      QTest::mouseClick(Button(LForm, "btnPrevious"), Qt::LeftButton);
      QCOMPARE(Editor(LForm)->toPlainText(), QStringLiteral("{ \"newest\": true }"));
      QTest::mouseClick(Button(LForm, "btnPrevious"), Qt::LeftButton);
      QCOMPARE(Editor(LForm)->toPlainText(), QStringLiteral("{\n  \"size\": 1\n}"));
    }
  }

  void ConfirmJoinsLinesAndStoresHistoryAndCount()
  {
    TfmQuery LForm(nullptr, QStringLiteral("logs/doc/_search"), QString());
    // Three lines, so that joining shows. Each break becomes one blank and the indentation stays:
    // the three blanks after the first brace in QueryText are one for the break and two from the
    // indented second line.
    const QString LBody = QStringLiteral("{\n  \"query\": {}\n}");
    Editor(LForm)->setPlainText(LBody);
    LForm.findChild<QLineEdit*>(QStringLiteral("ebResource"))->setText(QStringLiteral("logs/_search?stored_fields=*"));
    CountBox(LForm)->setCurrentIndex(2);
    QTest::mouseClick(Button(LForm, "btnOK"), Qt::LeftButton);

    QCOMPARE(LForm.result(), int(QDialog::Accepted));
    QCOMPARE(LForm.QueryText(), QStringLiteral("{   \"query\": {} }"));
    QCOMPARE(LForm.Resource(), QStringLiteral("logs/_search?stored_fields=*"));
    // The third item, index 2, stands for 1000 hits. The setting holds the index and not the
    // number, hence "2" on the next line.
    QCOMPARE(LForm.Count(), 1000);
    QCOMPARE(Setting(QStringLiteral("Count")), QStringLiteral("2"));

    // A THistory of its own, loaded from the settings after the confirm, shows what was stored and
    // not what the form still has in memory. The stored body keeps its line breaks, unlike
    // QueryText.
    THistory LHistory;
    LHistory.LoadFromRegKey(QStringLiteral("QueryForm"));
    QVERIFY(LHistory.MoveLast());
    QCOMPARE(LHistory.Current(), LBody);  // the lines as they were
  }

  // A body is stored exactly as confirmed, or, when it carries a secret
  // value, for this run only: a window opened later in the run steps to it
  // as typed, the settings never hold it. A mapping whose field is named
  // "password" is no secret and is stored exactly.
  void SecretBodiesKeptForThisRunOnly()
  {
    // The three bodies are confirmed in the order mapping, secret, plain. The secret one stands in
    // the middle, so the later steps show that it keeps its place among the stored entries and is
    // not just put at one end.
    const QString LMapping = QStringLiteral("{\n  \"properties\": {\"password\": {\"type\": \"keyword\"}}\n}");
    // The value is a text that occurs nowhere else, so the search through the settings file
    // further down cannot hit it by chance.
    const QString LSecret = QStringLiteral("{\n  \"query\": {\"term\": {\"session_token\": \"Zq-unusual\"}}\n}");
    const QString LPlain = QStringLiteral("{\"size\": 1}");
    for (const QString& LBody : {LMapping, LSecret, LPlain})
    {
      TfmQuery LForm(nullptr, QStringLiteral("logs/_search"), QString());
      LForm.show();
      QVERIFY(QTest::qWaitForWindowExposed(&LForm));
      // From the second round on the editor starts with the body confirmed before. Selecting
      // everything makes the typed text replace it instead of adding to it.
      QTest::keyClick(Editor(LForm), Qt::Key_A, Qt::ControlModifier);
      TypeLines(Editor(LForm), LBody);
      QTest::mouseClick(Button(LForm, "btnOK"), Qt::LeftButton);
      QCOMPARE(LForm.result(), int(QDialog::Accepted));
    }
    // Loads the history anew at each call and lists it from the oldest entry to the newest, so it
    // can be asked again after a further confirm.
    const auto LStored = []()
    {
      THistory LHistory;
      LHistory.LoadFromRegKey(QStringLiteral("QueryForm"));
      QStringList LEntries;
      for (bool LMore = LHistory.MoveFirst(); LMore; LMore = LHistory.MoveNext())
        LEntries << LHistory.Current();
      return LEntries;
    };
    // The middle body is missing, and the other two keep their order.
    QCOMPARE(LStored(), (QStringList{LMapping, LPlain}));

    {
      // Opened in the same run, so it sees all three bodies: plain is the newest, then secret,
      // then mapping. Going back to the mapping and one step forward leaves the secret body in the
      // editor for the confirm below.
      TfmQuery LForm(nullptr, QString(), QString());
      QCOMPARE(Editor(LForm)->toPlainText(), LPlain);
      QTest::mouseClick(Button(LForm, "btnPrevious"), Qt::LeftButton);
      QCOMPARE(Editor(LForm)->toPlainText(), LSecret);
      QTest::mouseClick(Button(LForm, "btnPrevious"), Qt::LeftButton);
      QCOMPARE(Editor(LForm)->toPlainText(), LMapping);
      QTest::mouseClick(Button(LForm, "btnNext"), Qt::LeftButton);
      QCOMPARE(Editor(LForm)->toPlainText(), LSecret);
      // Confirmed again: the newest entry of the run, still not stored.
      QTest::mouseClick(Button(LForm, "btnOK"), Qt::LeftButton);
    }
    QCOMPARE(LStored(), (QStringList{LMapping, LPlain}));
    // The raw file is searched too, since the secret could have been written under some other
    // value than the history entries that LStored reads.
    const QByteArray LFile = ReadFile(QSettings(QStringLiteral("Tembrel"), QStringLiteral("Corvantis")).fileName());
    // Proves that the right file was read and is up to date. Without it, an empty result from
    // ReadFile would make the next check pass for nothing.
    QVERIFY(LFile.contains("keyword"));
    QVERIFY(!LFile.contains("Zq-unusual"));
    // The plain body was the newest before; the secret one, confirmed once more, now comes first
    // although the settings do not hold it.
    TfmQuery LForm(nullptr, QString(), QString());
    QCOMPARE(Editor(LForm)->toPlainText(), LSecret);
  }

  void ConfirmEmptyEditorAndUnknownCount()
  {
    // A stored index that matches no item leaves the box without a selection. Confirming then
    // falls back to a count of 10 and stores the -1 as it is.
    QVERIFY(TUtilities::SetFormKey(QStringLiteral("QueryForm"), QStringLiteral("Count"), QStringLiteral("7")));
    TfmQuery LForm(nullptr, QString(), QString());
    QCOMPARE(CountBox(LForm)->currentIndex(), -1);
    QTest::mouseClick(Button(LForm, "btnOK"), Qt::LeftButton);
    QCOMPARE(LForm.QueryText(), QString());
    QCOMPARE(LForm.Count(), 10);
    QCOMPARE(Setting(QStringLiteral("Count")), QStringLiteral("-1"));
    THistory LHistory;
    LHistory.LoadFromRegKey(QStringLiteral("QueryForm"));
    // An empty body is a history entry like others: the count tells "one empty entry" from "no
    // entry", which the text alone could not.
    QCOMPARE(LHistory.Count(), 1);
    QVERIFY(LHistory.MoveLast());
    QCOMPARE(LHistory.Current(), QString());
  }

  void CancelStoresNothing()
  {
    // Leaves one history entry and the count index 0 behind, against which the cancelled window is
    // measured.
    Confirm(QStringLiteral("{\"kept\": true}"));
    {
      TfmQuery LForm(nullptr, QString(), QString());
      Editor(LForm)->setPlainText(QStringLiteral("dropped"));
      // Index 3 differs from the stored 0, so the check after the cancel would notice if it had
      // been written.
      CountBox(LForm)->setCurrentIndex(3);
      QTest::mouseClick(Button(LForm, "btnCancel"), Qt::LeftButton);
      QCOMPARE(LForm.result(), int(QDialog::Rejected));
    }
    QCOMPARE(Setting(QStringLiteral("Count")), QStringLiteral("0"));
    THistory LHistory;
    LHistory.LoadFromRegKey(QStringLiteral("QueryForm"));
    QCOMPARE(LHistory.Count(), 1);
  }

  // Bodies confirmed earlier read back exactly when stepped to in a later window.
  void HistoryStepsAndReadsBackExactly()
  {
    // Texts that a careless store would change: line breaks and a bar; escaped quotes, backslashes
    // and the written digits 0x7C, the code of the bar, beside a real bar, with a blank and a tab
    // at the end; a no-break space, a euro sign and trailing line breaks.
    const QStringList LBodies{QStringLiteral("{\n  \"a\": \"x|y\"\n}"),
                              QStringLiteral("{\"say\": \"\\\"\\\\0x7C\\\" |\"} \t "),
                              QString::fromUtf8("{\"m\": \"no-break\xc2\xa0space, \xe2\x82\xac and trailing blanks\"}  \n\n")};
    for (const QString& LBody : LBodies)
      Confirm(LBody);

    TfmQuery LForm(nullptr, QString(), QString());
    QPlainTextEdit* LEditor = Editor(LForm);
    // toPlainText turns no-break spaces into ordinary ones, so the exact text is taken from
    // toRawText, where lines are parted by the paragraph separator instead of LF.
    QCOMPARE(LEditor->document()->toRawText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')), LBodies[2]);
    QTest::mouseClick(Button(LForm, "btnNext"), Qt::LeftButton);  // at the newest: nothing changes
    // Here the expected text gets the same change that toPlainText makes; otherwise the no-break
    // space would make the comparison fail.
    QCOMPARE(LEditor->toPlainText(), QString(LBodies[2]).replace(QChar::Nbsp, QLatin1Char(' ')));
    QTest::mouseClick(Button(LForm, "btnPrevious"), Qt::LeftButton);
    QCOMPARE(LEditor->toPlainText(), LBodies[1]);
    QTest::mouseClick(Button(LForm, "btnPrevious"), Qt::LeftButton);
    QCOMPARE(LEditor->toPlainText(), LBodies[0]);
    // The edit marks the editor: had the next click loaded the oldest entry again, the mark would
    // be gone.
    LEditor->setPlainText(QStringLiteral("edited"));
    QTest::mouseClick(Button(LForm, "btnPrevious"), Qt::LeftButton);  // at the oldest: nothing changes
    QCOMPARE(LEditor->toPlainText(), QStringLiteral("edited"));

    // Confirming the no-break body again keeps one entry: the text is the same.
    QTest::mouseClick(Button(LForm, "btnNext"), Qt::LeftButton);
    // Two steps from the oldest of three entries reach the newest, the no-break body. The confirm
    // then keeps the count at 3, which holds only if the form takes the text from the editor with
    // its no-break space intact.
    QTest::mouseClick(Button(LForm, "btnNext"), Qt::LeftButton);
    QTest::mouseClick(Button(LForm, "btnOK"), Qt::LeftButton);
    THistory LHistory;
    LHistory.LoadFromRegKey(QStringLiteral("QueryForm"));
    QCOMPARE(LHistory.Count(), 3);
  }

  void EnterBreaksLinesInTheEditorOnly()
  {
    TfmQuery LForm(nullptr, QStringLiteral("r"), QString());
    // Shown, because the checks on isVisible below would mean nothing for a window that was never
    // open.
    LForm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&LForm));
    Editor(LForm)->setFocus();
    QTest::keyClicks(Editor(LForm), QStringLiteral("{"));
    QTest::keyClick(Editor(LForm), Qt::Key_Return);
    QTest::keyClicks(Editor(LForm), QStringLiteral("}"));
    QVERIFY(LForm.isVisible());
    QCOMPARE(Editor(LForm)->toPlainText(), QStringLiteral("{\n}"));

    // The same key in the one-line resource field confirms the dialog. The two editor lines "{"
    // and "}" then come back joined by one blank.
    QTest::keyClick(LForm.findChild<QLineEdit*>(QStringLiteral("ebResource")), Qt::Key_Return);
    QVERIFY(!LForm.isVisible());
    QCOMPARE(LForm.result(), int(QDialog::Accepted));
    QCOMPARE(LForm.QueryText(), QStringLiteral("{ }"));
  }

  // OK takes a body only when it is exactly one JSON object (blanks around
  // it allowed, or no body at all). Anything else is refused with the line
  // and column in the editor where it went wrong: the window stays open with
  // the text as typed and the cursor at the fault, nothing enters the
  // history, and the caller gets no body.
  void OnlyOneJsonObjectIsConfirmed_data()
  {
    QTest::addColumn<QString>("Typed");
    // Null and empty differ here: the row "blanks only" has an empty body that is confirmed, while
    // a QString() marks a refused text.
    QTest::addColumn<QString>("Body"); // the body confirmed; null when refused
    QTest::addColumn<QString>("Fault");
    // Counted from 1, as in the message; the rows that are accepted carry 0, which is not looked
    // at.
    QTest::addColumn<int>("FaultLine");
    QTest::newRow("one object") << R"({"query": {"match_all": {}}})" << R"({"query": {"match_all": {}}})" << "" << 0;
    // Blanks and breaks around the object are dropped from the confirmed body, not turned into
    // blanks as those between lines are.
    QTest::newRow("blanks around it") << "  \n{\"size\": 1}\n\n  " << R"({"size": 1})" << "" << 0;
    QTest::newRow("blanks only") << " \n " << "" << "" << 0;
    QTest::newRow("two objects") << "{\n  \"query\": {\"match_all\": {}}\n}\n{\"size\": 1}" << QString()
                                 << "Unexpected text after the value at line 4, column 1." << 4;
    // The object takes columns 1 to 11 and a blank column 12, so the fault is the "a" in column
    // 13: the blank is allowed, the word is not.
    QTest::newRow("trailing text") << R"({"size": 1} and more)" << QString()
                                   << "Unexpected text after the value at line 1, column 13." << 1;
    QTest::newRow("broken") << "{\n  \"query\": {\"term\": {\"level\" \"error\"}}\n}" << QString()
                            << "Expected ':' after a member name at line 2, column 30." << 2;
    QTest::newRow("unclosed") << "{\n  \"query\": {\"match_all\": {}}\n" << QString()
                              << "Unclosed object at line 2, column 29." << 2;
    QTest::newRow("array") << R"([{"size": 1}])" << QString() << "An array where an object is expected at line 1, column 1."
                           << 1;
    // Columns count characters as the user sees them, after blank lines.
    QTest::newRow("wide character, blank line first")
        << QString::fromUtf8("\n  {\"\xF0\x9F\x98\x80\": 1} x") << QString()
        << "Unexpected text after the value at line 2, column 12." << 2;
    // Comments are blanks, as the server reads them; the body keeps them.
    QTest::newRow("comments") << "{ /* only the first customer */ \"query\": {\"ids\": {\"values\": [\"1\"]}}}\n// done"
                              << "{ /* only the first customer */ \"query\": {\"ids\": {\"values\": [\"1\"]}}} // done" << ""
                              << 0;
    // Inside a comment a brace or a quote has no meaning: if the brace closed the object or the
    // quote opened a string, this body would be refused.
    QTest::newRow("comment holding a brace and a quote") << "{\"size\": 1 /* } \" */}" << "{\"size\": 1 /* } \" */}" << ""
                                                         << 0;
    // The reverse case: inside a string the marks of a comment are plain text, as in the two
    // slashes of a web address.
    QTest::newRow("comment marks in strings") << "{\"q\": \"a /* b\", \"url\": \"http://h\"}"
                                              << "{\"q\": \"a /* b\", \"url\": \"http://h\"}" << "" << 0;
    // The emoji takes two UTF-16 units but counts as one column, also inside a comment: it is
    // column 4, the object runs from 9 to 16, and the "x" is column 18. Counting units would give
    // 19.
    QTest::newRow("wide character in a comment")
        << QString::fromUtf8("/* \xF0\x9F\x98\x80 */ {\"a\": 1} x") << QString()
        << "Unexpected text after the value at line 1, column 18." << 1;
    // (The comment's start is split in two here: the build's scan for moc
    // files would take it for a comment of this file.)
    QTest::newRow("unclosed comment") << "{\"size\": 1}\n/" "* the end" << QString()
                                      << "Unclosed comment at line 2, column 1." << 2;
    // A member named twice in one object, its escapes read.
    QTest::newRow("member named twice") << "{\"size\": 1,\n \"si\\u007Ae\": 2}" << QString()
                                        << "A second member named \"size\" at line 2, column 2." << 2;
    // Member names are compared with their case, so these are two members and no repeat.
    QTest::newRow("names that differ in case") << R"({"size": 1, "Size": 2})" << R"({"size": 1, "Size": 2})" << ""
                                               << 0;
    // A name may come back in another object: "b" is inside "a" and in both objects of the array,
    // but just once in each of them.
    QTest::newRow("one name in two objects") << R"({"a": {"b": 1}, "c": [{"b": 2}, {"b": 3}]})"
                                             << R"({"a": {"b": 1}, "c": [{"b": 2}, {"b": 3}]})" << "" << 0;
  }
  void OnlyOneJsonObjectIsConfirmed()
  {
    QFETCH(QString, Typed);
    QFETCH(QString, Body);
    QFETCH(QString, Fault);
    QFETCH(int, FaultLine);
    TfmQuery LForm(nullptr, QStringLiteral("logs/_search"), QString());
    LForm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&LForm));
    QPlainTextEdit* LEditor = Editor(LForm);
    LEditor->setFocus();
    // Typed key by key: Return for a line break, a character beyond ASCII
    // as the one key event that brings it.
    for (qsizetype I = 0; I < Typed.size(); ++I)
    {
      const QChar LChar = Typed.at(I);
      if (LChar == QLatin1Char('\n'))
        QTest::keyClick(LEditor, Qt::Key_Return);
      else if (LChar.unicode() < 0x80)
        QTest::keyClick(LEditor, LChar.toLatin1());
      else
      {
        const qsizetype LLength = LChar.isHighSurrogate() ? 2 : 1;
        QTest::sendKeyEvent(QTest::Click, LEditor, Qt::Key_unknown, Typed.mid(I, LLength), Qt::NoModifier);
        I += LLength - 1;
      }
    }
    // Makes sure the keys arrived as meant before OK is judged; a line or column in the message is
    // right only for this very text.
    QCOMPARE(LEditor->toPlainText(), Typed);
    QTest::mouseClick(Button(LForm, "btnOK"), Qt::LeftButton);

    // Loaded after the click, so it shows whether OK stored something. Both outcomes below use its
    // count: 1 when accepted, 0 when refused.
    THistory LHistory;
    LHistory.LoadFromRegKey(QStringLiteral("QueryForm"));
    if (!Body.isNull())
    {
      QCOMPARE(LForm.result(), int(QDialog::Accepted));
      QCOMPARE(LForm.QueryText(), Body);
      QVERIFY(FDialogs->Messages.isEmpty());
      QCOMPARE(LHistory.Count(), 1);
      return;
    }
    QVERIFY(LForm.isVisible());
    // Rejected is also the result of a dialog that has not been closed yet, so only the visibility
    // check before it tells a refusal from a cancel.
    QCOMPARE(LForm.result(), int(QDialog::Rejected));
    QCOMPARE(LForm.QueryText(), QString());
    QCOMPARE(FDialogs->Messages,
             QStringList{QStringLiteral("The query must be one JSON object.\n") + Fault +
                         QStringLiteral("\nNothing was sent.")});
    QCOMPARE(LEditor->toPlainText(), Typed);
    // Each line of a QPlainTextEdit is one block, and blocks count from 0, hence the added 1.
    QCOMPARE(LEditor->textCursor().blockNumber() + 1, FaultLine);
    QCOMPARE(LHistory.Count(), 0);

    // Mended, it goes.
    QTest::keyClick(LEditor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(LEditor, QStringLiteral(R"({"size": 2})"));
    QTest::mouseClick(Button(LForm, "btnOK"), Qt::LeftButton);
    QCOMPARE(LForm.result(), int(QDialog::Accepted));
    QCOMPARE(LForm.QueryText(), QStringLiteral(R"({"size": 2})"));
  }

  void EscapeCancels()
  {
    TfmQuery LForm(nullptr, QStringLiteral("r"), QString());
    LForm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&LForm));
    // The key is sent to the editor, where the user is typing, and still has to reach the dialog
    // and close it.
    QTest::keyClick(Editor(LForm), Qt::Key_Escape);
    QVERIFY(!LForm.isVisible());
    QCOMPARE(LForm.result(), int(QDialog::Rejected));
  }

  // Ctrl with the keypad's plus and minus resizes the editor font within
  // bounds and stores the size at each press.
  void KeypadResizesFontWithinBounds()
  {
    TfmQuery LForm(nullptr, QString(), QString());
    QCOMPARE(Editor(LForm)->font().pointSize(), TfmQuery::DefaultFontSize);
    PressInEditor(LForm, Qt::Key_Minus, 1);
    QCOMPARE(Editor(LForm)->font().pointSize(), TfmQuery::DefaultFontSize - 1);
    QCOMPARE(IntSetting(QStringLiteral("FontSize")), TfmQuery::DefaultFontSize - 1);
    // A press stores the whole font and not just its size; nothing had written a font name before
    // it.
    QVERIFY(!Setting(QStringLiteral("FontName")).isEmpty());

    // The size is already one below the default, so this many presses would end 4 points below the
    // minimum if nothing held them.
    PressInEditor(LForm, Qt::Key_Minus, TfmQuery::DefaultFontSize - TfmQuery::MinFontSize + 3);
    QCOMPARE(Editor(LForm)->font().pointSize(), TfmQuery::MinFontSize);
    QCOMPARE(IntSetting(QStringLiteral("FontSize")), TfmQuery::MinFontSize);

    // Writes the size directly, so the next window starts 2 points below the maximum and 5 presses
    // run 3 points past it. It also shows that a new window takes up the stored size.
    QVERIFY(TUtilities::SetIntegerFormKey(QStringLiteral("QueryForm"), QStringLiteral("FontSize"),
                                          TfmQuery::MaxFontSize - 2));
    TfmQuery LLarge(nullptr, QString(), QString());
    QCOMPARE(Editor(LLarge)->font().pointSize(), TfmQuery::MaxFontSize - 2);
    PressInEditor(LLarge, Qt::Key_Plus, 5);
    QCOMPARE(Editor(LLarge)->font().pointSize(), TfmQuery::MaxFontSize);
    QCOMPARE(IntSetting(QStringLiteral("FontSize")), TfmQuery::MaxFontSize);

    // The resize keys put nothing into the text; only Ctrl alone resizes.
    QCOMPARE(Editor(LLarge)->toPlainText(), QString());
    // With Shift held as well, the minus must do nothing: a size still at the maximum shows it,
    // since a working press would have made it smaller.
    QTest::keyClick(Editor(LLarge), Qt::Key_Minus, Qt::ControlModifier | Qt::ShiftModifier | Qt::KeypadModifier);
    QCOMPARE(Editor(LLarge)->font().pointSize(), TfmQuery::MaxFontSize);
  }

  void StoredFontIsLoadedWithinBounds_data()
  {
    QTest::addColumn<int>("StoredSize");
    QTest::addColumn<int>("Expected");
    QTest::newRow("in range") << 14 << 14;
    QTest::newRow("too large") << 500 << int(TfmQuery::MaxFontSize);
    QTest::newRow("too small") << 2 << int(TfmQuery::MinFontSize);
    // A size below zero counts as no size and gives the default, whereas a small positive one like
    // 2 is raised to the minimum.
    QTest::newRow("negative") << -3 << int(TfmQuery::DefaultFontSize);
    // For 0 the test stores no size at all, so this row covers a missing value and not a stored
    // zero.
    QTest::newRow("missing") << 0 << int(TfmQuery::DefaultFontSize);
  }

  void StoredFontIsLoadedWithinBounds()
  {
    QFETCH(int, StoredSize);
    QFETCH(int, Expected);
    const QString LKey = QStringLiteral("QueryForm");
    QVERIFY(TUtilities::SetFormKey(LKey, QStringLiteral("FontName"), QStringLiteral("DejaVu Sans Mono")));
    if (StoredSize != 0)
      QVERIFY(TUtilities::SetIntegerFormKey(LKey, QStringLiteral("FontSize"), StoredSize));
    // The style is a sum of bits: 8 is bold and 4 italic, so 12 gives both, and the bit for
    // underline stays clear.
    QVERIFY(TUtilities::SetIntegerFormKey(LKey, QStringLiteral("FontStyle"), 8 | 4));
    // Red sits in the lowest byte of the stored number, the reverse of QRgb, where 0x0000FF would
    // be blue. Reading it as QRgb would fail the color check at the end.
    QVERIFY(TUtilities::SetIntegerFormKey(LKey, QStringLiteral("FontColor"), 0x0000FF));  // red as stored

    TfmQuery LForm(nullptr, QString(), QString());
    const QFont LFont = Editor(LForm)->font();
    QCOMPARE(LFont.pointSize(), Expected);
    QCOMPARE(LFont.family(), QStringLiteral("DejaVu Sans Mono"));
    QVERIFY(LFont.bold());
    QVERIFY(LFont.italic());
    QVERIFY(!LFont.underline());
    QCOMPARE(Editor(LForm)->palette().color(QPalette::Text), QColor(255, 0, 0));
  }

  void FontDialogChangesAndStoresTheFont()
  {
    TfmQuery LForm(nullptr, QString(), QString());
    const QFont LBefore = Editor(LForm)->font();

    // Cancelling comes first, while no font is stored, so that an empty FontName proves that
    // nothing was written.
    FDialogs->OnModal = [](QDialog*) { return int(mrCancel); };
    QTest::mouseClick(Button(LForm, "btnFont"), Qt::LeftButton);
    QCOMPARE(Editor(LForm)->font(), LBefore);
    QVERIFY(Setting(QStringLiteral("FontName")).isEmpty());

    FDialogs->OnModal = [](QDialog* ADialog)
    {
      // The result of the cast is checked because OnModal is called for whatever modal dialog the
      // form opens; one that is not a font dialog is cancelled.
      auto* LFontDialog = qobject_cast<QFontDialog*>(ADialog);
      if (!LFontDialog)
        return int(mrCancel);
      QFont LFont(QStringLiteral("DejaVu Serif"));
      // Above the maximum on purpose: the bound has to hold for a chosen font as it does for the
      // keys and the stored size.
      LFont.setPointSize(200);
      LFont.setUnderline(true);
      LFontDialog->setCurrentFont(LFont);
      return int(mrOk);
    };
    QTest::mouseClick(Button(LForm, "btnFont"), Qt::LeftButton);
    QCOMPARE(Editor(LForm)->font().pointSize(), TfmQuery::MaxFontSize);
    QVERIFY(Editor(LForm)->font().underline());
    QCOMPARE(IntSetting(QStringLiteral("FontSize")), TfmQuery::MaxFontSize);
    // The expected style is worked out from the font the editor ended up with, since the dialog
    // may settle on another style than the one asked for. Underline is put in as a fixed 2, having
    // been checked above; an underlined font without other styles gives 2.
    const QFont LChosen = Editor(LForm)->font();
    const int LStyle = (LChosen.bold() ? 8 : 0) | (LChosen.italic() ? 4 : 0) | 2 | (LChosen.strikeOut() ? 1 : 0);
    QCOMPARE(IntSetting(QStringLiteral("FontStyle")), LStyle);

    TfmQuery LNext(nullptr, QString(), QString());
    // Compared with the first window and not with a fixed name, so the test does not depend on
    // which fonts are installed.
    QCOMPARE(Editor(LNext)->font().family(), Editor(LForm)->font().family());
    QVERIFY(Editor(LNext)->font().underline());
  }

  // A byte-order mark decides how a file is read; without one it is UTF-8,
  // and bytes that are not UTF-8 are kept one character each.
  void OpenReadsTheFilesLines_data()
  {
    QTest::addColumn<QByteArray>("Bytes");
    QTest::addColumn<QString>("Expected");
    // Holds a two-byte and a three-byte UTF-8 character, so a wrong choice of encoding shows in
    // the text.
    const QString LText = QString::fromUtf8("{ \"name\": \"caf\xc3\xa9 \xe2\x82\xac\" }");
    QTest::newRow("utf-8 with bom") << QByteArray("\xEF\xBB\xBF") + LText.toUtf8() + "\r\n" << LText;
    QTest::newRow("utf-8 without bom") << LText.toUtf8() + "\r\n" << LText;
    QByteArray LUtf16LE("\xFF\xFE", 2);
    // Low byte first: the euro sign, U+20AC, becomes AC 20. The big-endian loop below writes 20
    // AC.
    for (const QChar LChar : LText + QStringLiteral("\r\n"))
      LUtf16LE += char(LChar.unicode() & 0xFF), LUtf16LE += char(LChar.unicode() >> 8);
    QTest::newRow("utf-16le with bom") << LUtf16LE << LText;
    QByteArray LUtf16BE("\xFE\xFF", 2);
    for (const QChar LChar : LText + QStringLiteral("\r\n"))
      LUtf16BE += char(LChar.unicode() >> 8), LUtf16BE += char(LChar.unicode() & 0xFF);
    QTest::newRow("utf-16be with bom") << LUtf16BE << LText;
    // E9 would start a three-byte sequence in UTF-8, but a CR follows, so it is not UTF-8 and
    // stands for the character U+00E9.
    QTest::newRow("8-bit bytes") << QByteArray("caf\xE9\r\n") << QString::fromLatin1("caf\xE9");
    // The same byte with nothing after it: a sequence cut off by the end of the file must not be
    // swallowed.
    QTest::newRow("8-bit byte at the end") << QByteArray("caf\xE9") << QString::fromLatin1("caf\xE9");
    // CR LF, LF and a lone CR each end one line.
    QTest::newRow("mixed line breaks") << QByteArray("a\r\nb\nc\rd") << QStringLiteral("a\nb\nc\nd");
    // A break ends a line and does not start another: two breaks make the two lines "a" and an
    // empty one, so just the last break is absent from the text.
    QTest::newRow("empty last line kept") << QByteArray("a\r\n\r\n") << QStringLiteral("a\n");
  }

  void OpenReadsTheFilesLines()
  {
    QFETCH(QByteArray, Bytes);
    QFETCH(QString, Expected);
    const QString LFileName = FDir->filePath(QStringLiteral("query.txt"));
    WriteFile(LFileName, Bytes);

    // The caller's text must be gone afterwards: opening replaces the editor's content and does
    // not add to it.
    TfmQuery LForm(nullptr, QString(), QStringLiteral("before"));
    FDialogs->FileAnswers << LFileName;
    QTest::mouseClick(Button(LForm, "btnOpen"), Qt::LeftButton);
    QCOMPARE(FDialogs->FileModes, QList<QFileDialog::AcceptMode>{QFileDialog::AcceptOpen});
    QCOMPARE(FDialogs->Suffixes, QStringList{QStringLiteral("txt")});
    QCOMPARE(FDialogs->Filters.first().first(), QStringLiteral("Text Files (*.txt)"));
    QCOMPARE(Editor(LForm)->toPlainText(), Expected);
    QVERIFY(FDialogs->Messages.isEmpty());
  }

  // Saving writes every line with CR LF as UTF-8 when no file was opened, so
  // no character is lost.
  void SaveKeepsEveryCharacter()
  {
    const QString LText = QString::fromUtf8("{\n  \"q\": \"\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80 \xe4\xb8\xad\"\n}");
    const QString LFileName = FDir->filePath(QStringLiteral("saved.txt"));
    TfmQuery LForm(nullptr, QString(), LText);
    FDialogs->FileAnswers << LFileName;
    QTest::mouseClick(Button(LForm, "btnSave"), Qt::LeftButton);
    QCOMPARE(FDialogs->FileModes, QList<QFileDialog::AcceptMode>{QFileDialog::AcceptSave});
    QCOMPARE(FDialogs->Suffixes, QStringList{QStringLiteral("txt")});
    QVERIFY(FDialogs->Messages.isEmpty());
    // The last line gets a CR LF as well, although the editor's text does not end with a break.
    // Opening drops it again, which is why the round trip below gives the same text.
    const QByteArray LExpected = QString(LText).replace(QLatin1Char('\n'), QStringLiteral("\r\n")).toUtf8() + "\r\n";
    QCOMPARE(ReadFile(LFileName), LExpected);

    // Read back into another window: the same text.
    TfmQuery LOther(nullptr, QString(), QString());
    FDialogs->FileAnswers << LFileName;
    QTest::mouseClick(Button(LOther, "btnOpen"), Qt::LeftButton);
    QCOMPARE(Editor(LOther)->toPlainText(), LText);


    // An empty editor gives an empty file.
    TfmQuery LEmpty(nullptr, QString(), QString());
    // The same file name again: it held the earlier text, so the save must also clear what was
    // there, and must not write the closing CR LF.
    FDialogs->FileAnswers << LFileName;
    QTest::mouseClick(Button(LEmpty, "btnSave"), Qt::LeftButton);
    QCOMPARE(ReadFile(LFileName), QByteArray());
  }

  // A save writes in the encoding of the last file opened, with its
  // byte-order mark; text that Latin-1 cannot hold goes out as UTF-8.
  void SaveKeepsTheEncodingOfTheFileRead_data()
  {
    QTest::addColumn<QByteArray>("Opened");
    QTest::addColumn<QString>("Typed");  // added at the end of the editor's text
    QTest::addColumn<QByteArray>("Saved");
    // The length is given because the text holds zero bytes, at which a plain C string would end.
    // The bytes are the mark, the euro sign and CR LF, two bytes per character.
    QTest::newRow("utf-16le") << QByteArray("\xFF\xFE\xAC\x20\r\0\n\0", 8) << QString()
                              << QByteArray("\xFF\xFE\xAC\x20\r\0\n\0", 8);
    // The opened file has no final break, the saved one gets it: 2 bytes of mark, 2 for the euro
    // sign, 2 for the "x" and 4 for CR LF make 10.
    QTest::newRow("utf-16le, typed") << QByteArray("\xFF\xFE\xAC\x20", 4) << QStringLiteral("x")
                                     << QByteArray("\xFF\xFE\xAC\x20x\0\r\0\n\0", 10);
    QTest::newRow("utf-16be") << QByteArray("\xFE\xFF\x20\xAC\0\r\0\n", 8) << QString()
                              << QByteArray("\xFE\xFF\x20\xAC\0\r\0\n", 8);
    QTest::newRow("utf-8 with bom") << QByteArray("\xEF\xBB\xBF\xE2\x82\xAC\r\n") << QString()
                                    << QByteArray("\xEF\xBB\xBF\xE2\x82\xAC\r\n");
    // No mark was read, so none is written; the row before shows the mark kept.
    QTest::newRow("utf-8") << QByteArray("\xE2\x82\xAC\r\n") << QString() << QByteArray("\xE2\x82\xAC\r\n");
    // The single byte E9 must come back as one byte and not as the C3 A9 of UTF-8.
    QTest::newRow("latin-1") << QByteArray("caf\xE9\r\n") << QString() << QByteArray("caf\xE9\r\n");
    // The euro sign does not exist in Latin-1, so the entire file changes to UTF-8: the old E9
    // becomes C3 A9 too, and no mark is added.
    QTest::newRow("latin-1, typed beyond it") << QByteArray("caf\xE9") << QString::fromUtf8("\xe2\x82\xac")
                                              << QByteArray("caf\xC3\xA9\xE2\x82\xAC\r\n");
  }

  void SaveKeepsTheEncodingOfTheFileRead()
  {
    QFETCH(QByteArray, Opened);
    QFETCH(QString, Typed);
    QFETCH(QByteArray, Saved);
    const QString LOpenedName = FDir->filePath(QStringLiteral("opened.txt"));
    const QString LSavedName = FDir->filePath(QStringLiteral("saved.txt"));
    WriteFile(LOpenedName, Opened);

    TfmQuery LForm(nullptr, QString(), QString());
    // Taken in this order by the two clicks below. Saving under a second name keeps the opened
    // file out of the comparison.
    FDialogs->FileAnswers << LOpenedName << LSavedName;
    QTest::mouseClick(Button(LForm, "btnOpen"), Qt::LeftButton);
    // Puts the typed characters behind the opened text, where the expected bytes have them.
    Editor(LForm)->moveCursor(QTextCursor::End);
    for (const QChar LChar : Typed)
      QTest::sendKeyEvent(QTest::Click, Editor(LForm), Qt::Key_unknown, QString(LChar), Qt::NoModifier);
    QTest::mouseClick(Button(LForm, "btnSave"), Qt::LeftButton);
    QVERIFY(FDialogs->Messages.isEmpty());
    QCOMPARE(ReadFile(LSavedName), Saved);
  }

  void FileFailuresAreReported()
  {
    TfmQuery LForm(nullptr, QString(), QStringLiteral("kept"));
    const QString LMissing = FDir->filePath(QStringLiteral("missing.txt"));
    FDialogs->FileAnswers << LMissing;
    QTest::mouseClick(Button(LForm, "btnOpen"), Qt::LeftButton);
    QCOMPARE(FDialogs->Messages.size(), 1);
    // Only the beginning is compared: the message goes on with a reason, which is not fixed here.
    QVERIFY2(FDialogs->Messages[0].startsWith(QStringLiteral("Error loading file %1: ").arg(LMissing)),
             qPrintable(FDialogs->Messages[0]));
    // A failed open leaves the text in the editor as it was.
    QCOMPARE(Editor(LForm)->toPlainText(), QStringLiteral("kept"));

    // The folder does not exist, so the file cannot be created there.
    const QString LBadTarget = FDir->filePath(QStringLiteral("no-such-folder/q.txt"));
    FDialogs->FileAnswers << LBadTarget;
    QTest::mouseClick(Button(LForm, "btnSave"), Qt::LeftButton);
    // The list still holds the message of the failed open, so the second entry is the one of the
    // save.
    QCOMPARE(FDialogs->Messages.size(), 2);
    QVERIFY2(FDialogs->Messages[1].startsWith(QStringLiteral("Error saving to file %1: ").arg(LBadTarget)),
             qPrintable(FDialogs->Messages[1]));

    // Cancelling a file dialog changes nothing.
    QTest::mouseClick(Button(LForm, "btnOpen"), Qt::LeftButton);
    QTest::mouseClick(Button(LForm, "btnSave"), Qt::LeftButton);
    QCOMPARE(FDialogs->Messages.size(), 2);
    QCOMPARE(Editor(LForm)->toPlainText(), QStringLiteral("kept"));
  }
};

// Supplies main with a QApplication, which widgets need before the first form can be created.
QTEST_MAIN(TestQueryForm)
#include "test_QueryForm.moc"
