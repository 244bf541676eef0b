#pragma once

#include <QString>

class QDialog;
class QFileDialog;
class QWidget;

// Results of a modal window or a message dialog, numbered as the program's
// callers compare them.
enum TModalResult : int
{
  mrNone = 0,
  mrOk = 1,
  mrCancel = 2,
  mrYes = 6,
  mrNo = 7
};

// The kind of a message dialog: it chooses the icon and the title.
enum class TMsgDlgType
{
  mtWarning,
  mtError,
  mtInformation,
  mtConfirmation
};

// The buttons of a message dialog.
enum class TMsgDlgButtons
{
  mbOK,
  mbYesNo,
  mbOKCancel
};

// Every modal window, message box and file dialog of the program goes
// through this one object, so that tests can answer them without a nested
// event loop. The default instance shows the real windows; a test installs
// its own (TDialogs::SetInstance) and presets the answers.
class TDialogs
{
public:
  virtual ~TDialogs() = default;

  // Runs ADialog modally and returns mrOk when it was accepted, else mrCancel.
  virtual int ExecModal(QDialog* ADialog);

  // A modal message dialog; returns the button chosen (mrOk, mrYes, mrNo or
  // mrCancel; closing the box counts as its last button). A box that asks
  // (Yes/No, OK/Cancel) has the answer that does nothing, No or Cancel, as
  // its default button and as the answer to Escape, so that Enter pressed
  // at once changes nothing. AInformativeText, when given, stands below the
  // text (what and where the command acts on).
  virtual int MessageDlg(QWidget* AParent, const QString& AText, TMsgDlgType AType, TMsgDlgButtons AButtons,
                         const QString& AInformativeText = QString());

  // Runs a file dialog (open or save, as the dialog is set up) and returns
  // the chosen file's path, or the empty string when the user cancelled.
  virtual QString ExecFileDialog(QFileDialog* ADialog);

  // The instance every window uses.
  static TDialogs& Instance();
  // Installs AInstance (not owned; nullptr restores the default) and returns
  // the one installed before.
  static TDialogs* SetInstance(TDialogs* AInstance);
};

// Shorthands for the program's windows.
int ShowModal(QDialog* ADialog);
void ShowError(QWidget* AParent, const QString& AText);
void ShowInformation(QWidget* AParent, const QString& AText);
