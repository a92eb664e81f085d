#pragma once

// What a signed-in session leaves in the process, forgotten in one place so
// that the next account starts from nothing of the previous one's: the user
// (its cached record, "user", "authToken" and "userId" in the store), the
// object-storage credentials and any request for them still out, the notes
// being sent, and the files picked for upload in this run (each user's picks
// kept in the store stay with that user). Token expiry calls it; sign-out is
// to call it too. Views, controllers, the channel and the bus are the
// caller's to end.
namespace SessionState {
void clear();

// How the signed-in user signed in, kept as "signInMode" in the store so a
// restart still knows: the shared guest account of the settings must never be
// treated as the user's own (it is signed out, never removed). The sign-in
// records it with the rest of the sign-in; clear() forgets it.
enum class SignInMode { sms, guest };
bool recordSignInMode(SignInMode mode);
// False when nothing was recorded: only a recorded guest sign-in is a guest.
bool isGuest();
}  // namespace SessionState
