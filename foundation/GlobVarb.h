// The process-wide settings of the program, every one named with the prefix
// g_ and holding its built-in default from program load.
//
// They are plain mutable globals owned by no object.  config::read_config
// overwrites 22 of them once at start-up from the settings file and is the
// only writer, except that the map-file readers set g_map_function and the
// simulator sets g_seed.  Every other unit only reads them.  Values must stay
// inside the ranges that the settings reader checks (see config.h).
#pragma once

// Result file
extern bool g_out4R;            // "_output_for_R": append the F-value plot block for R
extern long g_seed;             // seed of the simulator's random streams (no key)
extern long g_result_type;      // unused (no key)
extern long g_map_function;     // GenetFunc::r: 0 Haldane, 1 Haldane-Waddington, 2 Kosambi (no key)
extern long g_precision;        // "_max_decimal", 0..15: decimals of result numbers
extern bool g_ShowAllPeaks;     // "_show_all_peaks": list every scan peak
extern bool g_ShowF_val;        // "_show_F_value": write the F-value plot blocks

// QTL mapping
extern double g_SL_effect;      // "_SL_effect", 1e-8..0.1: P value for presenting effects
extern long g_GibbsSmplSize;    // "_Gibbs_sample_size", 0 or 1000..50000 (0: jackknife)
extern long g_drop_off;         // support-interval factor (no key)
extern double g_SL_QTL;         // "_SL_QTL", 1e-8..0.2: level for putative QTL and epistasis
extern bool g_SupGenPre;        // "_superior_genotype_prediction"
extern long g_PermuTimes;       // "_Permutation_times", 0 or 100..5000 (0: no permutation test)
extern double g_wk_spd;         // "_walk_speed", 1e-8..10: cM between scan points
extern double g_test_wnd;       // "_test_window", 0..50: cM without cofactors around the tested interval
extern double g_SL_mk;          // "_SL_marker", 1e-8..0.2: level for candidate markers
extern double g_flt_wnd;        // "_filter_window", 2..50: cM separating two peaks
extern bool g_2D_scan;          // "_2D_scan": two-dimensional scan for epistasis
extern bool g_MapHighOrderEpi;  // "_map_high_order_epistasis": AD, DA and DD effects
extern bool g_MapDomiance;      // unused (no key)
extern bool g_MapEpi;           // "_map_epistasis"
extern double g_SL_Covariate;   // unused (no key)

// Linkage-map construction
extern long g_LG_CrtMkNum;          // "_critical_marker_number", 1..10
extern double g_LG_GroupDistance;   // "_critical_distance", 10..150 cM
extern double g_LG_SL_Group;        // "_SL_grouping", 1e-8..0.1
extern long g_LG_GroupCrit;         // "_grouping_criteria", 0 P value or 1 distance
extern long g_LG_MapFunc;           // "_map_function": 0 Haldane, 1 Kosambi (checked by the builder)
extern double g_LG_SL_FltMk;        // "_SL_filter_marker", 1e-8..0.1
