#include "frontend/MCIM_creator.h"

#include <gtest/gtest.h>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "foundation/GlobVarb.h"
#include "foundation/SettingsSnapshot.h"
#include "mapping/MCIM.h"
#include "mapping/mk_slct.h"
#include "population/data.h"
#include "population/data_HPI.h"

namespace {

// A population that answers only the factory's three questions and counts
// its own destruction, so the tests see who deletes it.
class FakePopu : public data {
public:
    FakePopu(long type, long envs, bool het, int* deleted)
        : data(0, type, {}), _type(type), _envs(envs), _het(het), _deleted(deleted)
    {
    }
    ~FakePopu() override { ++*_deleted; }
    long popu_type() const override { return _type; }
    long env_num() const override { return _envs; }
    bool MapHetQTL() override { return _het; }

private:
    long _type, _envs;
    bool _het;
    int* _deleted;
};

std::string dynamic_name(const std::type_info& ti)
{
    int status = 0;
    char* s = abi::__cxa_demangle(ti.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && s ? s : ti.name();
    std::free(s);
    return name;
}

class MCIM_creatorTable : public ::testing::Test {
protected:
    SettingsSnapshot settings;
};

struct Row {
    bool het;
    long type, envs;
    bool epi, high, scan;
    const char* selector;   // nullptr: the population kind has no model
    const char* model;
};

// The factory's decision table; for the settings that a path does not read
// both values are listed where it matters that they are ignored.
const Row kTable[] = {
    // heterosis-QTL mapping wins over everything
    {true, 0, 1, true, true, true, "HetMkSlct", "HetQTL"},
    {true, 7, 3, false, false, false, "HetMkSlct", "HetQTL"},
    {true, 8, 1, true, false, true, "HetMkSlct", "HetQTL"},
    {true, 42, 2, true, true, false, "HetMkSlct", "HetQTL"},
    {true, -1, 1, false, true, true, "HetMkSlct", "HetQTL"},
    // no epistasis
    {false, 0, 1, false, true, true, "mk_slct", "MCIM"},
    {false, 4, 1, false, false, false, "mk_slct", "MCIM"},
    {false, 2, 0, false, true, false, "mk_slct", "MCIM"},   // E = 0 is one environment
    {false, 1, 2, false, true, true, "mk_slct_E", "MCIM_E"},
    {false, 3, 4, false, false, false, "mk_slct_E", "MCIM_E"},
    {false, 5, 1, false, true, true, "mk_slct_D", "MCIM_D"},
    {false, 9, 1, false, false, false, "mk_slct_D", "MCIM_D"},
    {false, 6, 2, false, true, true, "mk_slct_DE", "MCIM_DE"},
    {false, 5, 3, false, false, false, "mk_slct_DE", "MCIM_DE"},
    // epistasis, no dominance
    {false, 0, 1, true, true, true, "mk_slct_I", "MCIM_I"},
    {false, 1, 1, true, false, true, "mk_slct_I", "MCIM_I"},
    {false, 2, 1, true, true, false, "mk_slct", "MCIM_I"},
    {false, 3, 2, true, false, true, "mk_slct_IE", "MCIM_IE"},
    {false, 4, 2, true, true, false, "mk_slct_E", "MCIM_IE"},
    // epistasis with dominance, additive-by-additive only
    {false, 5, 1, true, false, true, "mk_slct_DI_A", "MCIM_DI_A"},
    {false, 6, 1, true, false, false, "mk_slct_D", "MCIM_DI_A"},
    {false, 9, 2, true, false, true, "mk_slct_DIE_A", "MCIM_DIE_A"},
    {false, 5, 2, true, false, false, "mk_slct_DE", "MCIM_DIE_A"},
    // epistasis with dominance, all four kinds
    {false, 5, 1, true, true, true, "mk_slct_DI_B", "MCIM_DI_B"},
    {false, 9, 0, true, true, false, "mk_slct_D", "MCIM_DI_B"},
    {false, 5, 3, true, true, true, "mk_slct_DIE_B", "MCIM_DIE_B"},
    {false, 5, 3, true, true, false, "mk_slct_DE", "MCIM_DIE_B"},
    {false, 6, 2, true, true, false, "mk_slct_DE", "MCIM_DIE_B"},
    // population kinds without a model
    {false, 7, 1, false, false, false, nullptr, "RIBC1"},
    {false, 8, 2, true, true, true, nullptr, "RIBC2"},
    {false, 10, 1, false, false, false, nullptr, "10"},
    {false, -1, 1, false, false, false, nullptr, "-1"},
    {false, -5, 2, true, true, true, nullptr, "-5"},
};

std::string describe(const Row& r)
{
    return "H=" + std::to_string(r.het) + " type=" + std::to_string(r.type) +
           " E=" + std::to_string(r.envs) + " epi=" + std::to_string(r.epi) +
           " high=" + std::to_string(r.high) + " 2D=" + std::to_string(r.scan);
}

TEST_F(MCIM_creatorTable, DecisionTableChoosesSelectorAndModel)
{
    for (const Row& r : kTable) {
        SCOPED_TRACE(describe(r));
        if (r.selector == nullptr) {
            try {
                MCIM_creator::choose(r.het, r.type, r.envs, r.epi, r.high, r.scan);
                ADD_FAILURE() << "no refusal";
            } catch (const std::string& msg) {
                EXPECT_NE(msg.find(r.model), std::string::npos) << msg;
                EXPECT_NE(msg.find("No mapping model"), std::string::npos) << msg;
            }
            continue;
        }
        const MCIM_creator::Choice c =
            MCIM_creator::choose(r.het, r.type, r.envs, r.epi, r.high, r.scan);
        EXPECT_STREQ(MCIM_creator::name(c.selector), r.selector);
        EXPECT_STREQ(MCIM_creator::name(c.model), r.model);
    }
}

// The factory reads the population and the settings and builds what the
// table names: objects of exactly those classes, or a refusal for the kinds
// without a model.  On refusal the population stays the caller's; on
// success the model releases it.
TEST_F(MCIM_creatorTable, FactoryBuildsOrRefusesEveryBranch)
{
    for (const Row& r : kTable) {
        SCOPED_TRACE(describe(r));
        g_MapEpi = r.epi;
        g_MapHighOrderEpi = r.high;
        g_2D_scan = r.scan;
        int deleted = 0;
        std::unique_ptr<FakePopu> popu(new FakePopu(r.type, r.envs, r.het, &deleted));

        if (r.selector == nullptr) {
            try {
                MCIM_creator::maclloc_MCIM(popu.get());
                ADD_FAILURE() << "no refusal";
            } catch (const std::string& msg) {
                EXPECT_NE(msg.find(r.model), std::string::npos) << msg;
            }
            EXPECT_EQ(deleted, 0);
            continue;
        }

        std::unique_ptr<MCIM> model(MCIM_creator::maclloc_MCIM(popu.release()));
        ASSERT_NE(model, nullptr);
        ASSERT_NE(model->_mk_slct, nullptr);
        EXPECT_EQ(dynamic_name(typeid(*model)), r.model);
        EXPECT_EQ(dynamic_name(typeid(*model->_mk_slct)), r.selector);
        EXPECT_EQ(model->_mk_slct->_data, model->_data);
        EXPECT_EQ(deleted, 0);
        model.reset();
        EXPECT_EQ(deleted, 1);
    }
}

TEST(MCIM_creator, RefusalsNameThePopulationType)
{
    const struct {
        long type;
        const char* text;
    } cases[] = {
        {7, "No mapping model for RIBC1 populations (population code 7)"},
        {8, "No mapping model for RIBC2 populations (population code 8)"},
        {12, "No mapping model for the unknown population code 12!"},
    };
    for (const auto& c : cases) {
        try {
            MCIM_creator::choose(false, c.type, 1, false, false, false);
            ADD_FAILURE() << c.type;
        } catch (const std::string& msg) {
            EXPECT_NE(msg.find(c.text), std::string::npos) << msg;
        }
    }
}

// A host and a pathogen are mapped with the model of the larger code, so a
// kind with dominance (F2 5, IF2 6, RIX 9) beside one without would get
// dominance effects fitted for a genome whose dominance coefficients are
// constant or tied to its additive ones: the factory refuses such a pair
// before building anything, naming both types, and the joint population
// stays the caller's.  Pairs of two kinds with dominance or two without are
// mapped as before.
TEST_F(MCIM_creatorTable, HostPathogenPairsWithAndWithoutDominanceAreRefused)
{
    const struct {
        long host, pathogen;
        const char* refusal;   // nullptr: mapped; else the text of the refusal
        const char* model;     // the model when mapped
    } cases[] = {
        {5, 0, "a host population of type F2 and a pathogen population of type DH", nullptr},
        {0, 5, "a host population of type DH and a pathogen population of type F2", nullptr},
        {5, 1, "a host population of type F2 and a pathogen population of type RI", nullptr},
        {2, 6, "a host population of type BC1 and a pathogen population of type IF2", nullptr},
        {9, 4, "a host population of type RIX and a pathogen population of type crossing-history (BxFy)",
         nullptr},
        {5, 7, "a host population of type F2 and a pathogen population of type RIBC1", nullptr},
        {0, 0, nullptr, "MCIM_I"},
        {0, 1, nullptr, "MCIM_I"},
        {2, 0, nullptr, "MCIM_I"},
        {5, 5, nullptr, "MCIM_DI_B"},
        {6, 9, nullptr, "MCIM_DI_B"},
    };
    g_MapEpi = true;
    g_MapHighOrderEpi = true;
    g_2D_scan = true;
    for (const auto& c : cases) {
        SCOPED_TRACE("host " + std::to_string(c.host) + ", pathogen " + std::to_string(c.pathogen));
        int deleted = 0;
        std::unique_ptr<data_HPI> joint(new data_HPI);
        joint->init(new FakePopu(c.host, 1, false, &deleted),
                    new FakePopu(c.pathogen, 1, false, &deleted));
        if (c.refusal != nullptr) {
            try {
                MCIM_creator::maclloc_MCIM(joint.get());
                ADD_FAILURE() << "no refusal";
            } catch (const std::string& msg) {
                EXPECT_NE(msg.find(std::string("Host-pathogen mapping can not join ") + c.refusal),
                          std::string::npos)
                    << msg;
                EXPECT_NE(msg.find("estimated only in F2, IF2 and RIX populations"),
                          std::string::npos)
                    << msg;
            }
            EXPECT_EQ(deleted, 0);
            EXPECT_THROW(MCIM_creator::check_host_pathogen(c.host, c.pathogen), std::string);
            continue;
        }
        EXPECT_NO_THROW(MCIM_creator::check_host_pathogen(c.host, c.pathogen));
        std::unique_ptr<MCIM> model(MCIM_creator::maclloc_MCIM(joint.release()));
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(dynamic_name(typeid(*model)), c.model);
        model.reset();
        EXPECT_EQ(deleted, 2);
    }
}

TEST(MCIM_creator, NullPopulationIsRefused)
{
    EXPECT_THROW(MCIM_creator::maclloc_MCIM(nullptr), const char*);
}

}  // namespace
