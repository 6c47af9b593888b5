// What the program asks the user while it works on an archive: a new
// destination for an entry whose file exists, and the password of an
// encrypted archive.
#pragma once

class QWidget;
class Zip;

namespace viewer {

// Archives opened from now on ask with a save dialog when a file exists.
void installZipPrompts();

// Asks until a password decrypts the archive or the user gives up; true
// without asking when the archive is not encrypted.
bool askZipPassword(Zip &zip, QWidget *parent);

} // namespace viewer
