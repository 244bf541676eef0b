#pragma once

class TfmMain;

// Shows the connect dialog at start-up. On OK the dialog's base URL, user
// name and password go, unchanged, into AMainForm's InitialURL, UserName and
// Password and the result is true; on Cancel nothing is copied and the
// result is false (the program then ends without showing its window).
bool SelectBaseURL(TfmMain* AMainForm);
