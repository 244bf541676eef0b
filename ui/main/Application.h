#pragma once

#include <QApplication>

// The program's application object. An exception that reaches the event
// loop (every command guards its own, so this is the last line of defence)
// is reported like an uncaught one: logged and shown with its message.
class TCorvantisApplication : public QApplication
{
  Q_OBJECT

public:
  TCorvantisApplication(int& AArgc, char** AArgv);

  bool notify(QObject* AReceiver, QEvent* AEvent) override;
};
