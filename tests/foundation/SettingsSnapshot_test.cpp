/*
 * Checks that destroying a snapshot puts back every listed setting. Three tables pair the address
 * of each global with two differing values, and the helpers write or check one of the two columns
 * across all tables. The test sets the first column, takes a snapshot, switches to the second
 * column and leaves the scope, after which the first column must be back. An outer snapshot keeps
 * these writes from reaching later tests.
 */
#include "foundation/SettingsSnapshot.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <iterator>
#include <stdexcept>
#include <type_traits>

#include "foundation/GlobVarb.h"

namespace {

static_assert(!std::is_copy_constructible_v<SettingsSnapshot>, "a snapshot has one owner");
static_assert(!std::is_copy_assignable_v<SettingsSnapshot>, "a snapshot has one owner");

// Every setting with two values that differ, so that a setting the snapshot
// forgets to write back shows up as still holding its second value.
template <class T>
struct Setting {
    const char* name;
    // Points at the live global, so a const table row can still be used to change the setting.
    T* value;
    T first, second;
};

const Setting<bool> bools[] = {
    {"g_out4R", &g_out4R, true, false},
    {"g_ShowAllPeaks", &g_ShowAllPeaks, true, false},
    {"g_ShowF_val", &g_ShowF_val, false, true},
    {"g_SupGenPre", &g_SupGenPre, false, true},
    {"g_2D_scan", &g_2D_scan, false, true},
    {"g_MapHighOrderEpi", &g_MapHighOrderEpi, false, true},
    {"g_MapDomiance", &g_MapDomiance, false, true},
    {"g_MapEpi", &g_MapEpi, false, true},
};
const Setting<long> longs[] = {
    {"g_seed", &g_seed, 17, -3},
    {"g_result_type", &g_result_type, 1, 2},
    {"g_map_function", &g_map_function, 1, 2},
    {"g_precision", &g_precision, 6, 15},
    {"g_GibbsSmplSize", &g_GibbsSmplSize, 0, 1000},
    {"g_drop_off", &g_drop_off, 5, 20},
    {"g_PermuTimes", &g_PermuTimes, 0, 100},
    {"g_LG_CrtMkNum", &g_LG_CrtMkNum, 5, 10},
    {"g_LG_GroupCrit", &g_LG_GroupCrit, 1, 0},
    {"g_LG_MapFunc", &g_LG_MapFunc, 0, 1},
};
const Setting<double> doubles[] = {
    {"g_SL_effect", &g_SL_effect, 0.01, 0.1},
    {"g_SL_QTL", &g_SL_QTL, 1e-8, 0.2},
    {"g_wk_spd", &g_wk_spd, 0.5, 2.0},
    {"g_test_wnd", &g_test_wnd, 0.0, 50.0},
    {"g_SL_mk", &g_SL_mk, 0.001, 0.2},
    {"g_flt_wnd", &g_flt_wnd, 2.0, 20.0},
    {"g_SL_Covariate", &g_SL_Covariate, 0.1, 0.3},
    {"g_LG_GroupDistance", &g_LG_GroupDistance, 10.0, 150.0},
    {"g_LG_SL_Group", &g_LG_SL_Group, 0.01, 0.1},
    {"g_LG_SL_FltMk", &g_LG_SL_FltMk, 1e-8, 0.1},
};
// The rows add up as 8 + 10 + 10; a new setting needs a row in the table of its type and a higher
// total here.
static_assert(std::size(bools) + std::size(longs) + std::size(doubles) == 28, "every setting");

template <class T, std::size_t N>
void set_all(const Setting<T> (&table)[N], bool second)
{
    for (const auto& s : table) *s.value = second ? s.second : s.first;
}

template <class T, std::size_t N>
void expect_all(const Setting<T> (&table)[N], bool second)
{
    // EXPECT_EQ carries on after a mismatch, so one run names each setting that differs. Exact
    // comparison suits the doubles too, since they are only copied, never computed.
    for (const auto& s : table) EXPECT_EQ(*s.value, second ? s.second : s.first) << s.name;
}

void set_all(bool second)
{
    set_all(bools, second);
    set_all(longs, second);
    set_all(doubles, second);
}

void expect_all(bool second)
{
    expect_all(bools, second);
    expect_all(longs, second);
    expect_all(doubles, second);
}

// Each case leaves the scope holding the snapshot in its own way, after every
// setting has been changed inside it.
TEST(SettingsSnapshot, WritesBackEverySettingHoweverTheScopeIsLeft)
{
    const SettingsSnapshot outer;   // this test leaks nothing either
    for (const bool by_exception : {false, true}) {
        SCOPED_TRACE(by_exception ? "left by an exception" : "left normally");
        set_all(false);
        try {
            // Must be built after set_all(false), because the first column is what it has to bring
            // back: g_seed goes 17, then -3, then 17 again.
            const SettingsSnapshot snapshot;
            set_all(true);
            expect_all(true);
            // Unwinding destroys the snapshot before the handler is entered, so both passes reach
            // the final check with the settings already written back.
            if (by_exception) throw std::runtime_error("leave the scope");
        } catch (const std::runtime_error&) {
        }
        expect_all(false);
    }
}

}  // namespace
