#pragma once
// The three kinds of data file as to the projects' kept sums: the shipped one, by stretch of
// keys; one made by the builds that kept one row per project (ss_projecttotals); one made
// before either, where everything is read from the notes.
#include <QString>

#include "test_env.h"

enum class ProjectSums
{
    Stretches,
    ProjectTotals,
    None,
};

inline const char *ProjectSumsName(ProjectSums kind)
{
    return kind == ProjectSums::Stretches       ? "sums by stretch"
           : kind == ProjectSums::ProjectTotals ? "one row per project"
                                                : "no kept sums";
}

// Turns the file of `app`, shipped or made by this function, into a file of that kind, with
// the sums of the notes it holds.
inline void MakeProjectSums(const TestAppDir &app, ProjectSums kind)
{
    if (kind == ProjectSums::Stretches)
        return;
    app.exec("drop trigger if exists trg_ss_sale_stretches_insert; drop trigger if exists trg_ss_sale_stretches_delete;"
             "drop trigger if exists trg_ss_sale_stretches_update; drop table if exists ss_projectstretches;"
             "drop trigger if exists trg_ss_sale_totals_insert; drop trigger if exists trg_ss_sale_totals_delete;"
             "drop trigger if exists trg_ss_sale_totals_update; drop table if exists ss_projecttotals");
    if (kind == ProjectSums::ProjectTotals)
        app.exec(QStringLiteral(R"(
CREATE TABLE ss_projecttotals (
    companyid   INTEGER PRIMARY KEY,
    qty_micro   INTEGER NOT NULL DEFAULT 0,
    trips       INTEGER NOT NULL DEFAULT 0
);

INSERT INTO ss_projecttotals (companyid, qty_micro, trips)
    SELECT companyid, sum(cast(round(c_g_qty * 1000000) AS INTEGER)), count(*)
    FROM ss_sale WHERE billstate = 0 AND companyid IS NOT NULL GROUP BY companyid;

CREATE TRIGGER trg_ss_sale_totals_insert AFTER INSERT ON ss_sale
WHEN new.billstate = 0 AND new.companyid IS NOT NULL
BEGIN
    INSERT INTO ss_projecttotals (companyid, qty_micro, trips)
        VALUES (new.companyid, cast(round(new.c_g_qty * 1000000) AS INTEGER), 1)
        ON CONFLICT (companyid) DO UPDATE SET qty_micro = qty_micro + excluded.qty_micro, trips = trips + 1;
END;

CREATE TRIGGER trg_ss_sale_totals_delete AFTER DELETE ON ss_sale
WHEN old.billstate = 0 AND old.companyid IS NOT NULL
BEGIN
    UPDATE ss_projecttotals
        SET qty_micro = qty_micro - cast(round(old.c_g_qty * 1000000) AS INTEGER), trips = trips - 1
        WHERE companyid = old.companyid;
END;

CREATE TRIGGER trg_ss_sale_totals_update AFTER UPDATE OF billstate, companyid, c_g_qty ON ss_sale
WHEN (old.billstate = 0 AND old.companyid IS NOT NULL) OR (new.billstate = 0 AND new.companyid IS NOT NULL)
BEGIN
    UPDATE ss_projecttotals
        SET qty_micro = qty_micro - cast(round(old.c_g_qty * 1000000) AS INTEGER), trips = trips - 1
        WHERE companyid = old.companyid AND old.billstate = 0;
    INSERT INTO ss_projecttotals (companyid, qty_micro, trips)
        SELECT new.companyid, cast(round(new.c_g_qty * 1000000) AS INTEGER), 1
        WHERE new.billstate = 0 AND new.companyid IS NOT NULL
        ON CONFLICT (companyid) DO UPDATE SET qty_micro = qty_micro + excluded.qty_micro, trips = trips + 1;
END;
)"));
}
