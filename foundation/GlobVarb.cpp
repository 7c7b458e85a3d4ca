// Definitions of the process-wide settings with their built-in defaults.
#include "foundation/GlobVarb.h"

bool g_out4R = false;
long g_seed = -5251949;
long g_result_type = 0;
long g_map_function = 0;
long g_precision = 4;
bool g_ShowAllPeaks = false;
bool g_ShowF_val = true;

double g_SL_effect = 0.05;
long g_GibbsSmplSize = 20000;
long g_drop_off = 10;
double g_SL_QTL = 0.05;
bool g_SupGenPre = true;
long g_PermuTimes = 1000;
double g_wk_spd = 1.0;
double g_test_wnd = 10.0;
double g_SL_mk = 0.05;
double g_flt_wnd = 10.0;
bool g_2D_scan = true;
bool g_MapHighOrderEpi = true;
bool g_MapDomiance = true;
bool g_MapEpi = true;
double g_SL_Covariate = 0.2;

long g_LG_CrtMkNum = 3;
double g_LG_GroupDistance = 50.0;
double g_LG_SL_Group = 0.05;
long g_LG_GroupCrit = 0;
long g_LG_MapFunc = 1;
double g_LG_SL_FltMk = 0.05;

// The whole-number settings and the random seeds are 64-bit signed integers.
static_assert(sizeof(long) == 8, "long must be a 64-bit integer");
