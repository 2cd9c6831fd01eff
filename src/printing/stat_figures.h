#pragma once
// Sums read from SQLite carry binary noise (0.1+0.2-0.3 is 5.55e-17, not 0): figures are
// rounded before anything compares or colours them, so movements that cancel show as 0.
#include <QStringList>

namespace db { struct ResultSet; }

// A sum at six decimals, with -0 made 0.
double RoundStatFigure(double value);
// Rounds the named numeric columns of every row in place (null stays null).
void RoundStatFigures(db::ResultSet &rs, const QStringList &fields);
