#pragma once
#include <QDate>
#include <array>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>

#include "core/globals.h"

// Saves and restores the settings and note-in-progress values the delivery logic reads.
class DeliveryGlobals : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved_ = {PointQty, PointAmt, FactQtyType, PricePolicy};
        savedD_ = {ProjectQtyBase, ProjectTripsBase, ProjectChangeRate, CarChangeRate};
        savedMinus_ = AmtMinus;
        PointQty = 2;
        PointAmt = 2;
        FactQtyType = 0;
        AmtMinus = false;
        ProjectQtyBase = ProjectTripsBase = 0;
        ProjectChangeRate = CarChangeRate = 100;
        PricePolicy = 0;
    }
    void TearDown() override
    {
        PointQty = saved_[0];
        PointAmt = saved_[1];
        FactQtyType = saved_[2];
        PricePolicy = saved_[3];
        ProjectQtyBase = savedD_[0];
        ProjectTripsBase = savedD_[1];
        ProjectChangeRate = savedD_[2];
        CarChangeRate = savedD_[3];
        AmtMinus = savedMinus_;
    }

private:
    std::array<int, 4> saved_{};
    std::array<double, 4> savedD_{};
    bool savedMinus_ = false;
};

// Today's error log of the current program folder, decoded (empty when there is none).
inline QString readTodayErrorLog()
{
    QFile f(AppPath + "/ErrorLog/" + QDate::currentDate().toString("yyyy-MM-dd") + ".txt");
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray b = f.readAll();
    if (!b.startsWith("\xFF\xFE"))
        return QStringLiteral("<no byte-order mark>");
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(b.constData() + 2), (b.size() - 2) / 2);
}
