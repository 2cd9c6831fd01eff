#pragma once
// Plugs the delivery-note windows into the main window: the new-bill host under 送货开单 and
// the edit host for the query lists.
void RegisterDelivery();
