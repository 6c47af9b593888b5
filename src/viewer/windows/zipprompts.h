// What the program asks the user while it works on an archive: a new
// destination for an entry whose file exists, and the password of an
// encrypted archive.
#pragma once

#include <functional>
#include <optional>

#include <QtCore/QString>

class QWidget;
class Zip;

namespace viewer {

// Archives opened from now on ask with a save dialog when a file exists.
void installZipPrompts();

// One answer to "Password:"; none when the user gave up.
using PasswordQuestion = std::function<std::optional<QString>()>;

// Asks until a password decrypts the archive or the user gives up; true
// without asking when the archive is not encrypted. Without a question of
// its own it asks with a dialog, and says so when a password is wrong.
bool askZipPassword(Zip &zip, QWidget *parent, const PasswordQuestion &question = {});

} // namespace viewer
