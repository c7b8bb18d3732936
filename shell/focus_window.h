#pragma once
// Gives a shown window the keyboard focus at once, at the request of something that is no input
// event (a second start of the program asking this one to come forward). Qt's activation uses the
// time of the last input event this program saw; on X11 without a window manager the server
// ignores a focus request older than the last focus change, which another program has made since.
#include <QWidget>

void FocusWindowNow(QWidget& window);

// Lets the program with process number `pid` bring its window to the front (Windows refuses that
// to a program that is not in front, unless the one in front allows it: a second start, in front
// since the operator started it, allows it to the program it asks to come forward). Nothing where
// the window system has no such rule.
void AllowToComeForward(long long pid);
