// MCIM_creator: the model factory, the one place where a loaded population
// object becomes the pair that maps it, a marker-interval selector (the
// mk_slct family) and a mapping model (the MCIM family) that owns the
// selector.  The choice rests on the data file's request for heterosis-QTL
// mapping, the population code, the number of environments and the settings
// g_MapEpi, g_MapHighOrderEpi and g_2D_scan.  Stateless: all operations are
// static.  The caller owns the model returned; the model owns the selector
// and the selector owns the population object.  When the factory refuses a
// job (a population kind without a model) it throws before building
// anything, and the population object stays the caller's.  It must be given a fully loaded population object.
#pragma once

#include <string>

class data;
class MCIM;

class MCIM_creator {
public:
    // Every selector and model class the decision table can name.
    enum class Selector {
        mk_slct, mk_slct_D, mk_slct_E, mk_slct_I, mk_slct_DE, mk_slct_IE,
        mk_slct_DI_A, mk_slct_DI_B, mk_slct_DIE_A, mk_slct_DIE_B, HetMkSlct
    };
    enum class Model {
        MCIM, MCIM_D, MCIM_E, MCIM_I, MCIM_DE, MCIM_IE,
        MCIM_DI_A, MCIM_DI_B, MCIM_DIE_A, MCIM_DIE_B, HetQTL
    };
    struct Choice {
        Selector selector;
        Model model;
    };

    // The selector and model of a population, by the decision table: the
    // heterosis-QTL request first (whatever the rest), then the population
    // class (codes 0-4 without dominance, 5, 6 and 9 with dominance), the
    // environments (E <= 1 one, E >= 2 several) and the settings.  Throws,
    // naming the population type, for the codes that have no model (7, 8 and
    // codes outside 0-9).
    static Choice choose(bool het_QTL, long popu_type, long env_num, bool map_epi,
                         bool map_high_order_epi, bool scan_2D);

    // A new selector and model for the population, chosen with the current
    // settings; the model is returned through its MCIM base and owns the
    // rest.  Throws for a population without a model (see choose).
    static MCIM* maclloc_MCIM(data* popu);

    // A host-pathogen population is mapped with the model of the larger of
    // its two codes, so a population with dominance (F2, IF2, RIX) beside
    // one without would have dominance effects fitted for both genomes.  In
    // the part without dominance every dominance coefficient is the same
    // (doubled haploids, RI lines) or tied to the additive one (backcrosses),
    // so its dominance effects and every pair effect involving them would be
    // confounded with the mean and the other effects, and their estimates
    // arbitrary.  Throws, naming both population types, when exactly one of
    // the two codes is of the kinds with dominance; maclloc_MCIM calls it for
    // every host-pathogen population before building anything.
    static void check_host_pathogen(long host_type, long pathogen_type);

    static const char* name(Selector s);
    static const char* name(Model m);
    // The population type of a code as the user knows it ("DH", "RIBC1", ...);
    // "code <n>" for a code outside 0-9.
    static std::string popu_type_name(long popu_type);
};
