#pragma once
// Keeps a window open while work of it runs on a worker. The window sits disabled behind the
// wait box meanwhile, but a close can still come from outside it (its tab, a bulk close):
// while a hold lasts every close request is refused, so no worker step finds its window gone.
// Holds nest; call both on the user-interface thread.
class QWidget;

void HoldWindowOpen(QWidget *window);
void ReleaseWindowHold(QWidget *window);
// True while a hold keeps `window` or a widget inside it open (a bulk close asks it first).
bool IsHeldOpen(const QWidget *window);
