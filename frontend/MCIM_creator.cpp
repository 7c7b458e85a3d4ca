/*
 * Turns a loaded population into a mapping model in two stages: choose decides on a pair of
 * enumerators from plain values, then row finds the table entry whose function constructs the
 * class. maclloc_MCIM joins the two, taking the population's code, environment count and heterosis
 * request together with the global settings. Refusals are thrown before anything is allocated, the
 * host-pathogen check ahead of the decision. An enumerator's value serves directly as its row
 * index, so the enumerations and both tables must be changed together.
 */
#include "frontend/MCIM_creator.h"

#include <memory>
#include <sstream>

#include "foundation/GlobVarb.h"
#include "mapping/MCIM.h"
#include "mapping/MCIM_D.h"
#include "mapping/MCIM_E.h"
#include "mapping/MCIM_I.h"
#include "mapping/mk_slct.h"
#include "mapping/mk_slct_D.h"
#include "mapping/mk_slct_DE.h"
#include "mapping/mk_slct_DIE_A.h"
#include "mapping/mk_slct_DIE_B.h"
#include "mapping/mk_slct_DI_A.h"
#include "mapping/mk_slct_DI_B.h"
#include "mapping/mk_slct_E.h"
#include "mapping/mk_slct_I.h"
#include "mapping/mk_slct_IE.h"
#include "models/HetMkSlct.h"
#include "models/HetQTL.h"
#include "models/MCIM_DE.h"
#include "models/MCIM_DIE_A.h"
#include "models/MCIM_DIE_B.h"
#include "models/MCIM_DI_A.h"
#include "models/MCIM_DI_B.h"
#include "models/MCIM_IE.h"
#include "population/data.h"
#include "population/data_HPI.h"

namespace {

using Selector = MCIM_creator::Selector;
using Model = MCIM_creator::Model;

// A constructor has no address, so this wrapper gives the selector classes one common signature
// that a table can hold. The caller owns the object returned.
template <class S>
mk_slct* make_selector(data* popu)
{
    return new S(popu);
}

template <class M>
MCIM* make_model(data* popu, mk_slct* slct)
{
    return new M(popu, slct);
}

// One row per class, in the order of the enumerations.
struct SelectorRow {
    Selector id;
    const char* name;
    mk_slct* (*make)(data*);
};

// Rows are found by position, as row does not compare id: a row out of order would build another
// class than the one chosen.
const SelectorRow kSelectors[] = {
    {Selector::mk_slct, "mk_slct", &make_selector<mk_slct>},
    {Selector::mk_slct_D, "mk_slct_D", &make_selector<mk_slct_D>},
    {Selector::mk_slct_E, "mk_slct_E", &make_selector<mk_slct_E>},
    {Selector::mk_slct_I, "mk_slct_I", &make_selector<mk_slct_I>},
    {Selector::mk_slct_DE, "mk_slct_DE", &make_selector<mk_slct_DE>},
    {Selector::mk_slct_IE, "mk_slct_IE", &make_selector<mk_slct_IE>},
    {Selector::mk_slct_DI_A, "mk_slct_DI_A", &make_selector<mk_slct_DI_A>},
    {Selector::mk_slct_DI_B, "mk_slct_DI_B", &make_selector<mk_slct_DI_B>},
    {Selector::mk_slct_DIE_A, "mk_slct_DIE_A", &make_selector<mk_slct_DIE_A>},
    {Selector::mk_slct_DIE_B, "mk_slct_DIE_B", &make_selector<mk_slct_DIE_B>},
    {Selector::HetMkSlct, "HetMkSlct", &make_selector<HetMkSlct>},
};

struct ModelRow {
    Model id;
    const char* name;
    MCIM* (*make)(data*, mk_slct*);
};

const ModelRow kModels[] = {
    {Model::MCIM, "MCIM", &make_model<MCIM>},
    {Model::MCIM_D, "MCIM_D", &make_model<MCIM_D>},
    {Model::MCIM_E, "MCIM_E", &make_model<MCIM_E>},
    {Model::MCIM_I, "MCIM_I", &make_model<MCIM_I>},
    {Model::MCIM_DE, "MCIM_DE", &make_model<MCIM_DE>},
    {Model::MCIM_IE, "MCIM_IE", &make_model<MCIM_IE>},
    {Model::MCIM_DI_A, "MCIM_DI_A", &make_model<MCIM_DI_A>},
    {Model::MCIM_DI_B, "MCIM_DI_B", &make_model<MCIM_DI_B>},
    {Model::MCIM_DIE_A, "MCIM_DIE_A", &make_model<MCIM_DIE_A>},
    {Model::MCIM_DIE_B, "MCIM_DIE_B", &make_model<MCIM_DIE_B>},
    {Model::HetQTL, "HetQTL", &make_model<HetQTL>},
};

// Counts from the last enumerator of Model, 10 + 1 = 11, so HetQTL must stay last when classes are
// added.
constexpr std::size_t kClassCount = static_cast<std::size_t>(Model::HetQTL) + 1;
// Compares lengths, not order, and measures the selectors against Model's count, so both
// enumerations must stay equally long.
static_assert(sizeof(kSelectors) / sizeof(kSelectors[0]) == kClassCount,
              "one selector row per enumerator");
static_assert(sizeof(kModels) / sizeof(kModels[0]) == kClassCount,
              "one model row per enumerator");

const SelectorRow& row(Selector s)
{
    return kSelectors[static_cast<std::size_t>(s)];
}

const ModelRow& row(Model m)
{
    return kModels[static_cast<std::size_t>(m)];
}

// The index is the population code, so 5 gives F2 and 9 gives RIX; the upper bound in
// popu_type_name must follow the length.
const char* const kTypeNames[] = {"DH",  "RI", "BC1",   "BC2",   "crossing-history (BxFy)",
                                  "F2",  "IF2", "RIBC1", "RIBC2", "RIX"};

// The population codes whose mapping models fit dominance effects: the F2
// family, the immortalised F2 and the crosses between RI lines.
bool has_dominance(long popu_type)
{
    return popu_type == 5 || popu_type == 6 || popu_type == 9;
}

}  // namespace

const char* MCIM_creator::name(Selector s)
{
    return row(s).name;
}

const char* MCIM_creator::name(Model m)
{
    return row(m).name;
}

std::string MCIM_creator::popu_type_name(long popu_type)
{
    if (popu_type >= 0 && popu_type <= 9) return kTypeNames[popu_type];
    return "code " + std::to_string(popu_type);
}

// The result depends on the arguments alone. map_high_order_epi counts only for dominance codes
// with map_epi set, and scan_2D changes the selector but not the model.
MCIM_creator::Choice MCIM_creator::choose(bool het_QTL, long popu_type, long env_num, bool map_epi,
                                          bool map_high_order_epi, bool scan_2D)
{
    // Stands before the code check, so a heterosis request gets its pair even for a code such as 7
    // that would be refused below.
    if (het_QTL) return {Selector::HetMkSlct, Model::HetQTL};

    // Tested as an unsigned number, so a negative code is in neither class.
    const bool additive_only = static_cast<unsigned long>(popu_type) <= 4;
    const bool dominance = has_dominance(popu_type);
    if (!additive_only && !dominance) {
        std::ostringstream os;
        if (popu_type == 7 || popu_type == 8)
            os << "No mapping model for " << popu_type_name(popu_type)
               << " populations (population code " << popu_type
               << "), the backcrosses of recombinant inbred lines! MCIM_creator::maclloc_MCIM";
        else
            os << "No mapping model for the unknown population code " << popu_type
               << "! MCIM_creator::maclloc_MCIM";
        throw os.str();
    }
    const bool several = env_num >= 2;

    // Without epistasis, and as the selector of an epistasis model that has
    // no two-dimensional scan.
    const Selector single = additive_only ? (several ? Selector::mk_slct_E : Selector::mk_slct)
                                          : (several ? Selector::mk_slct_DE : Selector::mk_slct_D);
    if (!map_epi) {
        const Model m = additive_only ? (several ? Model::MCIM_E : Model::MCIM)
                                      : (several ? Model::MCIM_DE : Model::MCIM_D);
        return {single, m};
    }

    // Neither variable has a starting value; the three branches below each set both, and a new
    // branch must do the same.
    Selector pair;
    Model m;
    if (additive_only) {
        pair = several ? Selector::mk_slct_IE : Selector::mk_slct_I;
        m = several ? Model::MCIM_IE : Model::MCIM_I;
    } else if (!map_high_order_epi) {
        pair = several ? Selector::mk_slct_DIE_A : Selector::mk_slct_DI_A;
        m = several ? Model::MCIM_DIE_A : Model::MCIM_DI_A;
    } else {
        pair = several ? Selector::mk_slct_DIE_B : Selector::mk_slct_DI_B;
        m = several ? Model::MCIM_DIE_B : Model::MCIM_DI_B;
    }
    // Code 5 with three environments, map_epi set and map_high_order_epi not gives MCIM_DIE_A
    // either way; the selector is mk_slct_DIE_A with scan_2D and mk_slct_DE without.
    return {scan_2D ? pair : single, m};
}

// Compares the dominance classes, not the codes: 5 with 9 and 0 with 4 pass, 0 with 5 throws. A
// code without a model counts as having no dominance, so 7 with 0 passes here and the joint
// population's own code is judged later by choose.
void MCIM_creator::check_host_pathogen(long host_type, long pathogen_type)
{
    if (has_dominance(host_type) == has_dominance(pathogen_type)) return;
    std::ostringstream os;
    os << "Host-pathogen mapping can not join a host population of type "
       << popu_type_name(host_type) << " and a pathogen population of type "
       << popu_type_name(pathogen_type)
       << ": the joint population would be mapped with dominance effects, which are estimated "
          "only in F2, IF2 and RIX populations; give a host and a pathogen of which both or "
          "neither are of these types! MCIM_creator::maclloc_MCIM";
    throw os.str();
}

MCIM* MCIM_creator::maclloc_MCIM(data* popu)
{
    if (popu == nullptr) throw "No population object given! MCIM_creator::maclloc_MCIM";
    // The cast gives null for an ordinary population, which then skips the host-pathogen check.
    if (const auto* joint = dynamic_cast<const data_HPI*>(popu)) {
        if (joint->host() == nullptr || joint->pathogen() == nullptr)
            throw "The host-pathogen population holds no host or no pathogen! MCIM_creator::maclloc_MCIM";
        check_host_pathogen(joint->host()->popu_type(), joint->pathogen()->popu_type());
    }
    const long popu_type = popu->popu_type();
    const long env_num = popu->env_num();
    const bool het_QTL = popu->MapHetQTL();
    // The settings are read at this moment, so they must be loaded before the call.
    const Choice c = choose(het_QTL, popu_type, env_num, g_MapEpi, g_MapHighOrderEpi, g_2D_scan);

    const SelectorRow& s = row(c.selector);
    const ModelRow& m = row(c.model);
    // The selector takes the population object and the model the selector.
    // Both constructors only store their pointers, so they can fail only
    // while allocating, before the object exists.  If the model cannot be
    // made, the population is taken back from the selector before the
    // selector is released, so that it stays the caller's.
    std::unique_ptr<mk_slct> slct(s.make(popu));
    MCIM* model = nullptr;
    try {
        // Passing get leaves the selector with its guard until the model exists, so a throwing
        // constructor cannot leak it.
        model = m.make(popu, slct.get());
    } catch (...) {
        slct->_data = nullptr;
        throw;
    }
    // The model now holds the selector; without this the guard would delete it on return and leave
    // the model a dangling pointer.
    slct.release();
    return model;
}
