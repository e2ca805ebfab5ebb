#pragma once

#include <QString>

namespace toolkit {

// A folder for the files that let one start find another (a socket, a lock): only
// this user may enter it, so no other user can put a socket or a lock in their place.
// The first that serves of the user's runtime folder and a folder of mode 700 under
// the temporary folder ("quenmar-updater-<uid>", made when missing). A folder another
// user owns, that others may enter, or that is a link is never used; nor one whose
// path is longer than longest bytes (a socket's whole path must fit in 107).
struct PrivateFolder {
    static PrivateFolder find(const QString& runtime, const QString& temporary, qsizetype longest);

    // Empty when none serves; problem then says why.
    QString path;
    QString problem;
};

}  // namespace toolkit
