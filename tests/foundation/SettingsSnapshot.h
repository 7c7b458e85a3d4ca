// A copy of all 28 process-wide settings (the g_ globals of GlobVarb.h),
// taken when the object is built and written back when it is destroyed, so
// that a test may change any setting without leaking it into the next test
// of the same executable.  A test fixture holds one as a data member (built
// before SetUp runs, destroyed after TearDown); a single test may hold one as
// a local, which also puts the settings back when the test leaves by an
// exception or a failed ASSERT.  It is owned by whoever declares it, and may
// not be copied: two owners would write back the same values twice, the
// later one undoing what the first restored in between.  A setting added to
// GlobVarb.h must be added here as well.
#pragma once

#include "foundation/GlobVarb.h"

class SettingsSnapshot {
public:
    SettingsSnapshot()
        : out4R_(g_out4R),
          seed_(g_seed),
          result_type_(g_result_type),
          map_function_(g_map_function),
          precision_(g_precision),
          ShowAllPeaks_(g_ShowAllPeaks),
          ShowF_val_(g_ShowF_val),
          SL_effect_(g_SL_effect),
          GibbsSmplSize_(g_GibbsSmplSize),
          drop_off_(g_drop_off),
          SL_QTL_(g_SL_QTL),
          SupGenPre_(g_SupGenPre),
          PermuTimes_(g_PermuTimes),
          wk_spd_(g_wk_spd),
          test_wnd_(g_test_wnd),
          SL_mk_(g_SL_mk),
          flt_wnd_(g_flt_wnd),
          scan_2D_(g_2D_scan),
          MapHighOrderEpi_(g_MapHighOrderEpi),
          MapDomiance_(g_MapDomiance),
          MapEpi_(g_MapEpi),
          SL_Covariate_(g_SL_Covariate),
          LG_CrtMkNum_(g_LG_CrtMkNum),
          LG_GroupDistance_(g_LG_GroupDistance),
          LG_SL_Group_(g_LG_SL_Group),
          LG_GroupCrit_(g_LG_GroupCrit),
          LG_MapFunc_(g_LG_MapFunc),
          LG_SL_FltMk_(g_LG_SL_FltMk)
    {
    }

    ~SettingsSnapshot()
    {
        g_out4R = out4R_;
        g_seed = seed_;
        g_result_type = result_type_;
        g_map_function = map_function_;
        g_precision = precision_;
        g_ShowAllPeaks = ShowAllPeaks_;
        g_ShowF_val = ShowF_val_;
        g_SL_effect = SL_effect_;
        g_GibbsSmplSize = GibbsSmplSize_;
        g_drop_off = drop_off_;
        g_SL_QTL = SL_QTL_;
        g_SupGenPre = SupGenPre_;
        g_PermuTimes = PermuTimes_;
        g_wk_spd = wk_spd_;
        g_test_wnd = test_wnd_;
        g_SL_mk = SL_mk_;
        g_flt_wnd = flt_wnd_;
        g_2D_scan = scan_2D_;
        g_MapHighOrderEpi = MapHighOrderEpi_;
        g_MapDomiance = MapDomiance_;
        g_MapEpi = MapEpi_;
        g_SL_Covariate = SL_Covariate_;
        g_LG_CrtMkNum = LG_CrtMkNum_;
        g_LG_GroupDistance = LG_GroupDistance_;
        g_LG_SL_Group = LG_SL_Group_;
        g_LG_GroupCrit = LG_GroupCrit_;
        g_LG_MapFunc = LG_MapFunc_;
        g_LG_SL_FltMk = LG_SL_FltMk_;
    }

    SettingsSnapshot(const SettingsSnapshot&) = delete;
    SettingsSnapshot& operator=(const SettingsSnapshot&) = delete;

private:
    // Result file
    const bool out4R_;
    const long seed_;
    const long result_type_;
    const long map_function_;
    const long precision_;
    const bool ShowAllPeaks_;
    const bool ShowF_val_;

    // QTL mapping
    const double SL_effect_;
    const long GibbsSmplSize_;
    const long drop_off_;
    const double SL_QTL_;
    const bool SupGenPre_;
    const long PermuTimes_;
    const double wk_spd_;
    const double test_wnd_;
    const double SL_mk_;
    const double flt_wnd_;
    const bool scan_2D_;
    const bool MapHighOrderEpi_;
    const bool MapDomiance_;
    const bool MapEpi_;
    const double SL_Covariate_;

    // Linkage-map construction
    const long LG_CrtMkNum_;
    const double LG_GroupDistance_;
    const double LG_SL_Group_;
    const long LG_GroupCrit_;
    const long LG_MapFunc_;
    const double LG_SL_FltMk_;
};
