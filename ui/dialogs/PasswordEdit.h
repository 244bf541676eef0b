#pragma once

class QLineEdit;

// Makes AEdit a password edit: every character echoed as "*", and a button
// at its right end that shows the text while it is held checked.
void SetUpPasswordEdit(QLineEdit* AEdit);
