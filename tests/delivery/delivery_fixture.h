/*
 * Gives each delivery test the same starting globals and puts the former ones back afterwards, so
 * a test may change decimals, rules, bases or rates freely. A derived fixture that overrides SetUp
 * has to call this one before it touches those globals; without that call TearDown would write
 * back the zeros the arrays start with.
 */
#pragma once
#include <array>
#include <QString>
#include <gtest/gtest.h>

#include "core/globals.h"
#include "log_reader.h"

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
        // The index is the only link between a saved value and its global, so the order here must
        // match the lists in SetUp.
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
