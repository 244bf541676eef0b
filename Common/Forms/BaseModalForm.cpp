#include "Common/Forms/BaseModalForm.h"

#include "Common/Forms/CommandGuard.h"
#include "Common/Forms/Dialogs.h"
#include "ui_BaseModalForm.h"

#include <QApplication>
#include <QKeyEvent>

TfmBaseModalForm::TfmBaseModalForm(QWidget* AOwner) : QDialog(AOwner), FBaseUi(std::make_unique<Ui::TfmBaseModalForm>())
{
  FBaseUi->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  connect(FBaseUi->btnOK, &QPushButton::clicked, this, &TfmBaseModalForm::btnOKClick);
  connect(FBaseUi->btnCancel, &QPushButton::clicked, this, &TfmBaseModalForm::btnCancelClick);
}

TfmBaseModalForm::~TfmBaseModalForm()
{
  if (qApp)
    qApp->removeEventFilter(this);
}

int TfmBaseModalForm::ShowModal()
{
  return ::ShowModal(this);
}

QGroupBox* TfmBaseModalForm::ModalGroupBox() const
{
  return FBaseUi->gbModal;
}

QWidget* TfmBaseModalForm::NewContentWidget()
{
  auto* Content = new QWidget(FBaseUi->gbModal);
  FBaseUi->gbModal->layout()->addWidget(Content);
  return Content;
}

void TfmBaseModalForm::btnOKClick()
{
  // A slot: a failing validation is reported, never thrown through Qt.
  bool Accepted = false;
  try
  {
    Accepted = ValidateForm();
  }
  catch (const ECommandAbandoned&)
  {
    // The program is closing: the dialog goes as if cancelled.
    done(QDialog::Rejected);
    return;
  }
  catch (const std::exception& E)
  {
    ShowError(this, QString::fromUtf8(E.what()));
  }
  if (Accepted)
    done(QDialog::Accepted);
}

void TfmBaseModalForm::btnCancelClick()
{
  done(QDialog::Rejected);
}

void TfmBaseModalForm::FormKeyDown(QKeyEvent* AEvent)
{
  switch (AEvent->key())
  {
  case Qt::Key_Return:
  case Qt::Key_Enter:
    FBaseUi->btnOK->click();
    break;
  case Qt::Key_Escape:
    FBaseUi->btnCancel->click();
    break;
  default:
    break;
  }
}

// The dialog sees every key before the focused control: while it is shown it
// watches the key presses sent to any of its widgets. The key then goes on to
// the focused control unchanged.
bool TfmBaseModalForm::eventFilter(QObject* AWatched, QEvent* AEvent)
{
  // A key that the focused control ignores travels on to its parents; only
  // its first delivery, to the control that has the focus, counts here.
  if (AEvent->type() == QEvent::KeyPress && isVisible())
  {
    QWidget* Origin = focusWidget() ? focusWidget() : this;
    if (AWatched == Origin)
      FormKeyDown(static_cast<QKeyEvent*>(AEvent));
  }
  return QDialog::eventFilter(AWatched, AEvent);
}

// Enter and Escape were handled when they were pressed; the dialog's own
// default-button and reject handling must not act on them a second time.
void TfmBaseModalForm::keyPressEvent(QKeyEvent* AEvent)
{
  switch (AEvent->key())
  {
  case Qt::Key_Return:
  case Qt::Key_Enter:
  case Qt::Key_Escape:
    AEvent->accept();
    break;
  default:
    QDialog::keyPressEvent(AEvent);
    break;
  }
}

void TfmBaseModalForm::showEvent(QShowEvent* AEvent)
{
  if (!FTabOrderDone)
  {
    // The dialog's own controls come first in the tab order, OK and Cancel last.
    FTabOrderDone = true;
    QList<QWidget*> Controls;
    for (QWidget* W = nextInFocusChain(); W && W != this; W = W->nextInFocusChain())
      if (FBaseUi->gbModal->isAncestorOf(W) && (W->focusPolicy() & Qt::TabFocus))
        Controls.append(W);
    Controls.append(FBaseUi->btnOK);
    Controls.append(FBaseUi->btnCancel);
    for (qsizetype I = 0; I + 1 < Controls.size(); ++I)
      setTabOrder(Controls[I], Controls[I + 1]);
  }
  qApp->installEventFilter(this);
  setFixedSize(size().expandedTo(minimumSizeHint()));
  QDialog::showEvent(AEvent);
}

void TfmBaseModalForm::hideEvent(QHideEvent* AEvent)
{
  qApp->removeEventFilter(this);
  QDialog::hideEvent(AEvent);
}
