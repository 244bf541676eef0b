// The program's start-up block: the application, the main window (hidden),
// the connect dialog before the message loop, then the message loop. Cancel
// in the connect dialog ends the program without showing the main window.

#include "ui/main/Application.h"
#include "ui/main/CorvantisMain.h"
#include "ui/main/StartUp.h"

#include <memory>

int main(int argc, char* argv[])
{
  TCorvantisApplication Application(argc, argv);
  int Result = 0;
  {
    // Owned here and freed before the application object, which stops its
    // log reception thread.
    auto fmMain = std::make_unique<TfmMain>();
    if (SelectBaseURL(fmMain.get()))
    {
      fmMain->show();
      Result = Application.exec();
    }
  }
  return Result;
}
