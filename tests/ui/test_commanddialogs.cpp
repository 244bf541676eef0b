// The dialogs of the index, mapping and alias commands: the mapping dialog,
// the property editor with its remembered values and its layout per type,
// and the alias dialog's grid, filter and request body.

#include "UiTestHelper.h"

#include "Common/Exceptions.h"
#include "Common/Utilities.h"
#include "cluster/ElasticMapping.h"
#include "ui/dialogs/FieldEdit.h"
#include "ui/dialogs/IndexAliasDetail.h"
#include "ui/dialogs/MappingName.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTest>

namespace
{
// The click runs the OK handler before it returns, so a message or a result can be checked on the
// next line. A disabled button ignores click(), which would look here like a refusal without a
// message.
void ClickOK(QWidget* ADialog)
{
  Control<QPushButton>(ADialog, "btnOK")->click();
}

// Reads the stored value under the editor's own form key, so a test sees what was written to the
// settings and not what a control shows.
QString Remembered(const char* AValueName)
{
  return TUtilities::GetFormKey(TfmFieldEdit::FormKey, QString::fromLatin1(AValueName));
}

// Plants a value as if an earlier editor had stored it. Call it before constructing the editor
// that is to start from it.
void Remember(const char* AValueName, const QString& AValue)
{
  TUtilities::SetFormKey(TfmFieldEdit::FormKey, QString::fromLatin1(AValueName), AValue);
}

// What the property editor shows: visible rows and the chosen values.
struct TEditorState
{
  bool IgnoreAboveShown;
  bool FormatShown;
  int Height;
};

TEditorState StateOf(TfmFieldEdit& AEditor)
{
  // isHidden() is used because the tests also ask before the dialog is shown, when isVisible() is
  // false for every child. A row counts as shown when both its label and its control are; if one
  // of the two is hidden, the row reads as hidden.
  return {!Control<QSpinBox>(&AEditor, "neIgnoreAbove")->isHidden() &&
              !Control<QLabel>(&AEditor, "lbIgnoreAbove")->isHidden(),
          !Control<QLineEdit>(&AEditor, "ebFormat")->isHidden() && !Control<QLabel>(&AEditor, "lbFormat")->isHidden(),
          AEditor.height()};
}

// The height the dialog has to gain when the Format row appears and lose when it goes: the edit
// and its label stand one above the other, so their heights add up.
int FormatRowHeight(TfmFieldEdit& AEditor)
{
  return Control<QLineEdit>(&AEditor, "ebFormat")->height() + Control<QLabel>(&AEditor, "lbFormat")->height();
}
} // namespace

class TCommandDialogsTest : public QObject
{
  Q_OBJECT

private:
  // Created once in initTestCase, before a dialog can read a setting, and held until the test
  // object goes.
  std::unique_ptr<TSettingsSandbox> FSettings;

private Q_SLOTS:
  void initTestCase() { FSettings = std::make_unique<TSettingsSandbox>(); }
  // Qt Test calls this before every test function. Without it the type remembered by one test
  // would be the start type of the next, and the first-start checks would depend on the order of
  // the tests.
  void init() { TSettingsSandbox::Clear(); }

  // ---- mapping dialog -------------------------------------------------------

  void MappingDialogHandsBackTrimmedNameAndFlags()
  {
    // Declared ahead of the dialogs, so it is in place for their first message and outlives them.
    TTestDialogs Dialogs;
    {
      TfmMappingName Dialog;
      QCOMPARE(Dialog.windowTitle(), QStringLiteral("Mappping"));
      // Nothing entered, then blanks only: refused and kept open.
      for (const QString& Text : {QString(), QStringLiteral(" \t ")})
      {
        Control<QLineEdit>(&Dialog, "ebMappingName")->setText(Text);
        ClickOK(&Dialog);
        // A new QDialog has the result Rejected, so this shows that OK did not accept; it does not
        // show that something was rejected.
        QVERIFY(Dialog.result() != QDialog::Accepted);
      }
      // The recorder keeps messages from both passes of the loop, hence the same text twice.
      QCOMPARE(Dialogs.MessageTexts(), (QStringList{QStringLiteral("You must enter a mapping name."),
                                                    QStringLiteral("You must enter a mapping name.")}));
      // The same dialog goes on after two refusals, so a refusal must leave it usable. The flags
      // are not touched here: All false and Source true below are what the check boxes start with.
      Control<QLineEdit>(&Dialog, "ebMappingName")->setText(QStringLiteral("  doc  "));
      ClickOK(&Dialog);
      QCOMPARE(Dialog.result(), int(QDialog::Accepted));
      QCOMPARE(Dialog.Mapping()->MappingName(), QStringLiteral("doc"));
      QCOMPARE(Dialog.Mapping()->All(), false);
      QCOMPARE(Dialog.Mapping()->Source(), true);
    }
    {
      // The dialog edits its own copy; the controls do not start from it.
      TElasticMapping Given;
      Given.SetMappingName(QStringLiteral("given"));
      // One unnamed field is enough to tell a copied field list from a new, empty one: the count
      // is checked as 1 below.
      Given.Fields()->Add(std::make_unique<TElasticField>());
      TfmMappingName Dialog(nullptr, &Given);
      QVERIFY(Control<QLineEdit>(&Dialog, "ebMappingName")->text().isEmpty());
      Control<QLineEdit>(&Dialog, "ebMappingName")->setText(QStringLiteral("other"));
      // Both flags are set to the opposite of their start values from the block above, so the
      // result can only match if it was read from the check boxes.
      Control<QCheckBox>(&Dialog, "ckbAll")->setChecked(true);
      Control<QCheckBox>(&Dialog, "ckbSource")->setChecked(false);
      ClickOK(&Dialog);
      QVERIFY(Dialog.Mapping() != &Given);
      QCOMPARE(Dialog.Mapping()->MappingName(), QStringLiteral("other"));
      QCOMPARE(Dialog.Mapping()->All(), true);
      QCOMPARE(Dialog.Mapping()->Source(), false);
      QCOMPARE(Dialog.Mapping()->Fields()->Count(), 1);
      // OK wrote "other" to the dialog's mapping; the caller's object must still carry its old
      // name.
      QCOMPARE(Given.MappingName(), QStringLiteral("given"));
    }
  }

  // ---- property editor ------------------------------------------------------

  void PropertyEditorFirstStartAndLayoutPerType()
  {
    TTestDialogs Dialogs;
    TfmFieldEdit Editor;
    QCOMPARE(Editor.windowTitle(), QStringLiteral("Property Editor"));
    auto* Type = Control<QComboBox>(&Editor, "cbType");
    QCOMPARE(Type->count(), 24);
    // The position matters, not just the text: the editor remembers the type as its index, "10"
    // for "date". A type inserted ahead of it would change the meaning of values already stored.
    QCOMPARE(Type->itemText(10), QStringLiteral("date"));
    QCOMPARE(Type->itemText(23), QStringLiteral("murmur3"));
    QCOMPARE(Type->currentText(), QStringLiteral("text"));
    QVERIFY(Control<QCheckBox>(&Editor, "ckbStore")->isChecked());
    QCOMPARE(Control<QSpinBox>(&Editor, "neIgnoreAbove")->value(), 0);
    QVERIFY(Control<QLineEdit>(&Editor, "ebFormat")->text().isEmpty());

    // "text" is chosen at this point and hides the Format row, so this is the height without it.
    const int Short = Editor.height();
    const int Full = Short + FormatRowHeight(Editor);
    // Guards the height checks below: with a row height of 0, Full would equal Short and they
    // would pass whatever the editor did.
    QVERIFY(FormatRowHeight(Editor) > 0);
    TEditorState State = StateOf(Editor);
    QVERIFY(State.IgnoreAboveShown && !State.FormatShown);

    struct TCase
    {
      const char* Type;
      bool IgnoreAbove;
      bool Format;
    };
    // Back and forth twice: the height never drifts.
    const TCase Cases[] = {{"date", false, true},  {"keyword", true, false}, {"long", false, false},
                           {"date", false, true},  {"text", true, false},    {"date_range", false, false},
                           {"date", false, true},  {"geo_point", false, false}};
    for (const TCase& Case : Cases)
    {
      // The height is compared with values taken before the loop, not with the pass before. If
      // hiding the row gave back too little, the second "date" would already be taller than Full.
      // "date_range" has no Format row although its name begins with "date", so matching on the
      // beginning of the name would fail here.
      Type->setCurrentText(QString::fromLatin1(Case.Type));
      State = StateOf(Editor);
      QVERIFY2(State.IgnoreAboveShown == Case.IgnoreAbove, Case.Type);
      QVERIFY2(State.FormatShown == Case.Format, Case.Type);
      QCOMPARE(State.Height, Case.Format ? Full : Short);
    }
    // No type chosen counts as below "long": Ignore Above shows.
    Type->setCurrentIndex(-1);
    QVERIFY(StateOf(Editor).IgnoreAboveShown);

    // Shown, the dialog keeps a fixed size that still follows the type.
    Type->setCurrentText(QStringLiteral("long"));
    Editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Editor));
    // Measured again, because showing a window can change its height; the value from before show()
    // is no safe base for the comparisons that follow.
    const int ShownShort = Editor.height();
    Type->setCurrentText(QStringLiteral("date"));
    QCOMPARE(Editor.height(), ShownShort + FormatRowHeight(Editor));
    Type->setCurrentText(QStringLiteral("ip"));
    QCOMPARE(Editor.height(), ShownShort);
    Editor.close();
  }

  void PropertyEditorValidatesAndRemembersTheLastField()
  {
    TTestDialogs Dialogs;
    {
      TfmFieldEdit Editor;
      // A name of blanks alone is refused like an empty one, while blanks around a real name are
      // kept, as the next block shows.
      Control<QLineEdit>(&Editor, "ebFieldName")->setText(QStringLiteral("   "));
      ClickOK(&Editor);
      QCOMPARE(Dialogs.MessageTexts(), QStringList{QStringLiteral("You must enter a name.")});
      QVERIFY(Editor.result() != QDialog::Accepted);
      // Nothing is remembered from a refused or cancelled editor.
      Control<QPushButton>(&Editor, "btnCancel")->click();
      // Store, Type and the rest were at their start values, so an editor that stored on closing
      // would have left a type index here.
      QVERIFY(Remembered("Type").isEmpty());
    }
    {
      TfmFieldEdit Editor;
      Control<QLineEdit>(&Editor, "ebFieldName")->setText(QStringLiteral(" created "));
      Control<QComboBox>(&Editor, "cbType")->setCurrentText(QStringLiteral("date"));
      Control<QCheckBox>(&Editor, "ckbStore")->setChecked(false);
      // "date" hides this row, yet the value is set and expected back. It must lie inside the spin
      // box's range: QSpinBox would cut a larger number down to its maximum.
      Control<QSpinBox>(&Editor, "neIgnoreAbove")->setValue(12000);
      Control<QLineEdit>(&Editor, "ebFormat")->setText(QStringLiteral("yyyy/MM/dd HH:mm:ss||yyyy/MM/dd"));
      ClickOK(&Editor);
      QCOMPARE(Editor.result(), int(QDialog::Accepted));
      // The name keeps its blanks; hidden rows are kept as well.
      const TElasticField* Field = Editor.ElasticField();
      QCOMPARE(Field->FieldName(), QStringLiteral(" created "));
      QCOMPARE(Field->FieldType(), QStringLiteral("date"));
      QCOMPARE(Field->FieldStored(), false);
      QCOMPARE(Field->IgnoreAbove(), 12000);
      QCOMPARE(Field->Format(), QStringLiteral("yyyy/MM/dd HH:mm:ss||yyyy/MM/dd"));
      QCOMPARE(Field->Analyser(), QStringLiteral("standard"));
    }
    // Values are stored as text: the type as its list index, Store as "F" when unchecked, and
    // Ignore Above in plain digits although its row was hidden.
    QCOMPARE(Remembered("Type"), QStringLiteral("10"));
    QCOMPARE(Remembered("Store"), QStringLiteral("F"));
    QCOMPARE(Remembered("IgnoreAbove"), QStringLiteral("12000"));
    QCOMPARE(Remembered("Format"), QStringLiteral("yyyy/MM/dd HH:mm:ss||yyyy/MM/dd"));
    {
      TfmFieldEdit Editor;
      // The name is the one entry that does not carry over; the type, Store, Ignore Above and the
      // format all do.
      QVERIFY(Control<QLineEdit>(&Editor, "ebFieldName")->text().isEmpty());
      QCOMPARE(Control<QComboBox>(&Editor, "cbType")->currentText(), QStringLiteral("date"));
      QVERIFY(!Control<QCheckBox>(&Editor, "ckbStore")->isChecked());
      QCOMPARE(Control<QSpinBox>(&Editor, "neIgnoreAbove")->value(), 12000);
      QCOMPARE(Control<QLineEdit>(&Editor, "ebFormat")->text(), QStringLiteral("yyyy/MM/dd HH:mm:ss||yyyy/MM/dd"));
      QVERIFY(StateOf(Editor).FormatShown);
    }
  }

  void PropertyEditorFallsBackOnUnreadableValues()
  {
    TTestDialogs Dialogs;
    // Three values that cannot be read: two that are not numbers, and a lower-case "f" where the
    // editor writes "F". All three have to give a usable start state, with no exception from the
    // constructor.
    Remember("Type", QStringLiteral("seven"));
    Remember("Store", QStringLiteral("f"));
    Remember("IgnoreAbove", QStringLiteral("many"));
    {
      TfmFieldEdit Editor;
      QCOMPARE(Control<QComboBox>(&Editor, "cbType")->currentIndex(), 0);
      // Only exactly "F" unchecks Store.
      QVERIFY(Control<QCheckBox>(&Editor, "ckbStore")->isChecked());
      QCOMPARE(Control<QSpinBox>(&Editor, "neIgnoreAbove")->value(), 0);
    }
    // A type index beyond the list leaves no type chosen until the user picks one.
    Remember("Type", QStringLiteral("99"));
    TfmFieldEdit Editor;
    // "99" is a readable number, so it does not fall back to 0 as "seven" does. It lies outside
    // the 24 entries, and the box ends up with no selection.
    QCOMPARE(Control<QComboBox>(&Editor, "cbType")->currentIndex(), -1);
    Control<QLineEdit>(&Editor, "ebFieldName")->setText(QStringLiteral("n"));
    ClickOK(&Editor);
    QCOMPARE(Dialogs.MessageTexts(), QStringList{QStringLiteral("You must select a type.")});
    // The refusal must not write the missing choice back: the old "99" stays until an OK goes
    // through, which then stores "1".
    QCOMPARE(Remembered("Type"), QStringLiteral("99"));
    Control<QComboBox>(&Editor, "cbType")->setCurrentIndex(1);
    ClickOK(&Editor);
    QCOMPARE(Editor.result(), int(QDialog::Accepted));
    QCOMPARE(Remembered("Type"), QStringLiteral("1"));
  }

  void PropertyEditorShowsAGivenField()
  {
    // A remembered "date" competes with the given field, so the checks below show that the field
    // wins.
    Remember("Type", QStringLiteral("10"));
    TElasticField Field;
    Field.SetFieldName(QStringLiteral("code"));
    // Upper case on purpose: the type is matched to the list without regard to case and shown in
    // the list's own spelling.
    Field.SetFieldType(QStringLiteral("KEYWORD"));
    Field.SetIgnoreAbove(256);
    TfmFieldEdit Editor(nullptr, &Field);
    QCOMPARE(Control<QLineEdit>(&Editor, "ebFieldName")->text(), QStringLiteral("code"));
    QCOMPARE(Control<QComboBox>(&Editor, "cbType")->currentText(), QStringLiteral("keyword"));
    // With nothing remembered the box starts checked, so the unchecked state comes from the field.
    QVERIFY(!Control<QCheckBox>(&Editor, "ckbStore")->isChecked());
    QCOMPARE(Control<QSpinBox>(&Editor, "neIgnoreAbove")->value(), 256);
    QVERIFY(Editor.ElasticField() != &Field);

    // A type the list does not offer shows as "text".
    Field.SetFieldType(QStringLiteral("nested"));
    TfmFieldEdit Other(nullptr, &Field);
    // The fallback is "text" and not the remembered "date", which is still stored from the start
    // of this test.
    QCOMPARE(Control<QComboBox>(&Other, "cbType")->currentText(), QStringLiteral("text"));
  }

  // ---- alias dialog ---------------------------------------------------------

  void IndexGridDataSourceIsAModel()
  {
    TIndexGridDataSource Source(QStringList{QStringLiteral("a"), QStringLiteral("b")});
    // The tester checks the model's contract as soon as it is constructed and reports a breach as
    // a failure of this test. It holds a pointer to Source, which therefore has to be declared
    // first.
    QAbstractItemModelTester Tester(&Source, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(Source.rowCount(), 2);
    QCOMPARE(Source.columnCount(), 1);
    QCOMPARE(Source.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Name"));
    QCOMPARE(Source.data(Source.index(1, 0)).toString(), QStringLiteral("b"));
    // Two rows have the indices 0 and 1, so 2 is the first one out of range.
    QVERIFY_THROWS_EXCEPTION(EArgumentOutOfRange, Source.GetValue(2, 0));
    // The braces are needed: with round brackets the line would declare a function named Empty and
    // not an object.
    TIndexGridDataSource Empty{QStringList()};
    QCOMPARE(Empty.rowCount(), 0);
  }

  void AliasDialogSelectsEveryIndexAndBuildsTheBody()
  {
    TTestDialogs Dialogs;
    // The quote in the second name checks the escaping: it has to arrive in the JSON text as y\"q.
    QStringList Given{QStringLiteral("x"), QStringLiteral("y\"q"), QStringLiteral("z")};
    TfmIndexAliasDetail Dialog(nullptr, QStringLiteral("http://127.0.0.1:1"), QString(), QString(), Given);
    Given.clear(); // the dialog keeps its own copy
    QCOMPARE(Dialog.windowTitle(), QStringLiteral("Index Alias"));
    auto* Grid = Control<QTableView>(&Dialog, "tvIndices");
    QCOMPARE(Grid->model()->rowCount(), 3);
    QVERIFY(Control<QPlainTextEdit>(&Dialog, "memFilter")->isHidden());

    Dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Dialog));
    // Checked once the window is exposed: QApplication::focusWidget() gives a widget only while a
    // window of the application is active.
    QCOMPARE(Grid->selectionModel()->selectedRows().size(), 3);
    QCOMPARE(QApplication::focusWidget(), Control<QLineEdit>(&Dialog, "ebAliasName"));

    Control<QLineEdit>(&Dialog, "ebAliasName")->setText(QStringLiteral("  current  "));
    // The alias loses its outer blanks and the indices follow the order of the grid. Nothing is
    // sent here, the method only builds the text.
    QCOMPARE(Dialog.BuildAliasActions(),
             QStringLiteral("{\"actions\":[{\"add\":{\"indices\":[\"x\",\"y\\\"q\",\"z\"],\"alias\":\"current\"}}]}"));
    // With Ctrl the click toggles row 1 and leaves rows 0 and 2 selected; a plain click would have
    // selected row 1 alone.
    ClickRow(Grid, 1, Qt::ControlModifier); // takes "y\"q" out
    QCOMPARE(Grid->selectionModel()->selectedRows().size(), 2);
    QCOMPARE(Dialog.BuildAliasActions(),
             QStringLiteral("{\"actions\":[{\"add\":{\"indices\":[\"x\",\"z\"],\"alias\":\"current\"}}]}"));

    // Filter text left in the hidden memo is not sent; a shown filter is sent
    // on one line as an object; blanks and line breaks alone send none.
    auto* Memo = Control<QPlainTextEdit>(&Dialog, "memFilter");
    Memo->setPlainText(QStringLiteral("{\"term\":\n  {\"user\": \"kimchy\"}\n}"));
    QVERIFY(!Dialog.BuildAliasActions().contains(QStringLiteral("filter")));
    // The click shows the memo with the text set before. The line breaks and blanks between its
    // tokens are gone from the body because the filter goes in as parsed JSON.
    Control<QCheckBox>(&Dialog, "ckbFilter")->click();
    QCOMPARE(Dialog.BuildAliasActions(),
             QStringLiteral("{\"actions\":[{\"add\":{\"indices\":[\"x\",\"z\"],\"alias\":\"current\",\"filter\":{\"term\":{\"user\":\"kimchy\"}}}}]}"));
    Memo->setPlainText(QStringLiteral("  \n\r\n  "));
    QVERIFY(!Dialog.BuildAliasActions().contains(QStringLiteral("filter")));
    Memo->setPlainText(QStringLiteral("{not json"));
    // Text that is not JSON has to stop the build with an exception, since pasting it in would
    // make the whole body invalid.
    QVERIFY_THROWS_EXCEPTION(EError, Dialog.BuildAliasActions());
    Dialog.close();
  }

  void AliasDialogRefusesBeforeSending()
  {
    TTestDialogs Dialogs;
    // Port 1: a request would fail; none may be sent.
    TfmIndexAliasDetail Dialog(nullptr, QStringLiteral("http://127.0.0.1:1"), QString(), QString(),
                               QStringList{QStringLiteral("x")});
    Dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Dialog));
    // From here each OK has one thing wrong while the rest is valid: no index selected, a blank
    // alias, a filter that is JSON but not an object, and a filter that is not JSON.
    Control<QLineEdit>(&Dialog, "ebAliasName")->setText(QStringLiteral("a"));
    Control<QTableView>(&Dialog, "tvIndices")->clearSelection();
    ClickOK(&Dialog);
    Control<QTableView>(&Dialog, "tvIndices")->selectAll();
    Control<QLineEdit>(&Dialog, "ebAliasName")->setText(QStringLiteral(" "));
    ClickOK(&Dialog);
    Control<QLineEdit>(&Dialog, "ebAliasName")->setText(QStringLiteral("a"));
    Control<QCheckBox>(&Dialog, "ckbFilter")->setChecked(true);
    Control<QPlainTextEdit>(&Dialog, "memFilter")->setPlainText(QStringLiteral("[1]"));
    ClickOK(&Dialog);
    Control<QPlainTextEdit>(&Dialog, "memFilter")->setPlainText(QStringLiteral("{oops"));
    ClickOK(&Dialog);
    // One message for each of the four clicks.
    QCOMPARE(Dialogs.MessageTexts().size(), 4);
    QCOMPARE(Dialogs.MessageTexts().mid(0, 2), (QStringList{QStringLiteral("You must select at least one index."),
                                                             QStringLiteral("You must enter an alias name.")}));
    QCOMPARE(Dialogs.MessageTexts().at(3), QStringLiteral("Invalid Filter"));
    QVERIFY(Dialog.isVisible());
    QVERIFY(Dialog.result() != QDialog::Accepted);
    Dialog.close();
  }

  void AliasFilterChangesTheHeightByTheMemo()
  {
    TfmIndexAliasDetail Dialog(nullptr, QString(), QString(), QString(), QStringList{QStringLiteral("x")});
    auto* Memo = Control<QPlainTextEdit>(&Dialog, "memFilter");
    auto* Filter = Control<QCheckBox>(&Dialog, "ckbFilter");
    const int Without = Dialog.height();
    Filter->click();
    QVERIFY(!Memo->isHidden());
    // The memo's height is read after the click, when it is shown; the dialog has to grow by just
    // that much, and the second click has to take it all back.
    QCOMPARE(Dialog.height(), Without + Memo->height());
    Filter->click();
    QVERIFY(Memo->isHidden());
    QCOMPARE(Dialog.height(), Without);

    Dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Dialog));
    // The same round again on the shown window, with a new base height, because showing may have
    // changed it.
    const int Shown = Dialog.height();
    Filter->click();
    QCOMPARE(Dialog.height(), Shown + Memo->height());
    Filter->click();
    QCOMPARE(Dialog.height(), Shown);
    Dialog.close();
  }
};

// Creates a QApplication, which widgets need, and runs the test slots. The moc include after it is
// required because a class with Q_OBJECT is defined in this .cpp file.
QTEST_MAIN(TCommandDialogsTest)
#include "test_commanddialogs.moc"
