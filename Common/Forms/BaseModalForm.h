#pragma once

#include <QDialog>

#include <memory>

class QGroupBox;
class QKeyEvent;

namespace Ui
{
class TfmBaseModalForm;
}

// The base of every small dialog that asks for a few values and is confirmed
// with OK. It owns the OK/Cancel row and the keyboard: Enter anywhere in the
// dialog acts as OK, Escape as Cancel. OK closes the dialog only when the
// dialog's ValidateForm accepts the values; ValidateForm shows its own message
// otherwise and the dialog stays open. Run it with ShowModal, which returns
// mrOk or mrCancel (closing the window counts as Cancel).
class TfmBaseModalForm : public QDialog
{
  Q_OBJECT

public:
  explicit TfmBaseModalForm(QWidget* AOwner = nullptr);
  ~TfmBaseModalForm() override;

  int ShowModal();

protected:
  // Checks the controls, reports an unacceptable value itself, copies the
  // accepted values into the dialog's fields and returns true when the dialog
  // may close with OK.
  virtual bool ValidateForm() = 0;

  // The group box that each dialog fills with its own controls.
  QGroupBox* ModalGroupBox() const;
  // A widget inside the group box for a dialog's own form to be set up on.
  QWidget* NewContentWidget();

  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;
  void keyPressEvent(QKeyEvent* AEvent) override;
  void showEvent(QShowEvent* AEvent) override;
  void hideEvent(QHideEvent* AEvent) override;

private Q_SLOTS:
  void btnOKClick();
  void btnCancelClick();

private:
  void FormKeyDown(QKeyEvent* AEvent);

  std::unique_ptr<Ui::TfmBaseModalForm> FBaseUi;
  bool FTabOrderDone = false;
};
