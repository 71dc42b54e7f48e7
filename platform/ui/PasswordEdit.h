#pragma once

// Hiding an edit's text as a password: every character shows as the toolkit's mask sign (a bullet) while the
// text itself stays as typed.

class TEdit;

void SetPasswordMode(TEdit& Edit, bool Hidden);
bool PasswordMode(const TEdit& Edit);
