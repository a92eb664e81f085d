#pragma once

#include <QString>

// The signed-in user's id, which every query of the local database filters
// by: the empty text when nobody is signed in (and then no row matches).
namespace DbUser {
QString currentUserId();
}
