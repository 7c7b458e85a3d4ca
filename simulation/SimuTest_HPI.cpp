/*
 * Runs the replicate loop shared by the host-pathogen studies and builds the truth of the joint
 * one. The loop knows nothing of which side is mapped: a capture function records the truth and a
 * load function returns the population, both given the replicate's simulation. Run of the joint
 * study plugs in its own GetParInfo and a loader for both sides' files. The truth goes into the
 * base's lists, with pathogen loci shifted to the joint chromosome numbers, and the base maps and
 * scores.
 */
#include "simulation/SimuTest_HPI.h"

#include <iostream>
#include <memory>
#include <sstream>

#include "foundation/AtomicOutFile.h"
#include "foundation/CommFunc.h"
#include "foundation/StrFunc.h"
#include "population/data.h"
#include "population/data_creator.h"
#include "simulation/simu_HPI.h"

using EffectTable::Table;

SimuTest_HPI::SimuTest_HPI(long replicates) : SimuTest(replicates) {}

SimuTest_HPI::SimuTest_HPI() = default;

SimuTest_HPI::~SimuTest_HPI() = default;

void RunHPIReplicates(SimuTest& study, const std::string& param_file,
                      const std::string& result_file,
                      const std::function<void(const simu_HPI&)>& capture,
                      const std::function<data*(const simu_HPI&)>& load, bool host_envs)
{
    // The summary takes the name of no file the experiment reads or writes,
    // known from its parameter file (read without breeding or the seed)
    // before any replicate.
    std::unique_ptr<AtomicOutFile> out;
    {
        simu_HPI read;
        read.read_para_file(param_file, false);
        out = SimuTest::OpenSummary(result_file, read.files());
    }
    for (long k = 0; k < study.replicates(); ++k) {
        std::unique_ptr<simu_HPI> simu = std::make_unique<simu_HPI>();
        // The seed is read for k = 0 alone; reading it again would restart the random stream and
        // repeat the first replicate's draws.
        simu->implement(param_file, false, k == 0);
        // Capturing appends to the truth lists, so a second call would enter every true locus
        // twice.
        if (k == 0) capture(*simu);
        std::cout << "The " << k + 1 << "th data generation complete!" << std::endl;
        const long E = simu->_host._env_n;
        // This must follow capture, which sets the count from the last experiment it read, and
        // precede MapReplicate, which uses it. With host_envs, 3 environments give 3 and a single
        // one gives 0.
        study.set_env_cols(host_envs && E > 1 ? E : 0);
        // The loader's raw pointer is owned at once and then moved into MapReplicate. The
        // simulation outlives the mapping and is freed at the end of the pass.
        study.MapReplicate(k, std::unique_ptr<data>(load(*simu)));
    }
    study.WriteSummary(*out);
}

void SimuTest_HPI::Run(const std::string& param_file, const std::string& result_file)
{
    RunHPIReplicates(
        *this, param_file, result_file, [this](const simu_HPI& s) { GetParInfo(s); },
        [](const simu_HPI& s) {
            return data_creator::malloc_data(s._host_map_file, s._pathogen_map_file,
                                             s._host_data_file, s._pathogen_data_file);
        },
        true);
}

void SimuTest_HPI::GetParInfo(const simu_HPI& simu)
{
    // The joint map numbers the pathogen's chromosomes after the host's.
    const long offset = simu._host._chs_n;
    // With 5 host chromosomes, chromosome 2 of the pathogen becomes 7. GetQTLParInfo also
    // overwrites the environment count, so the pathogen's value stands until the loop sets the
    // host's.
    GetQTLParInfo(simu._host, 0);
    GetQTLParInfo(simu._pathogen, offset);
    GetEpiParInfo(simu._host, 0);
    GetEpiParInfo(simu._pathogen, offset);
    GetHPIParInfo(simu);
}

void SimuTest_HPI::GetHPIParInfo(const simu_HPI& simu)
{
    const long E = simu._host._env_n > 1 ? simu._host._env_n : 0;
    // Finds a QTL by name and uses its position to index the parallel chromosome and site lists.
    // An unknown name throws, because the end position would index past them.
    const auto locus = [](const cross_simu& s, const std::string& name, long offset) {
        const auto it = StrFunc::find(s._QTL_name, name);
        if (it == s._QTL_name.end()) {
            std::ostringstream os;
            os << "The host-pathogen interaction names the QTL " << name
               << ", which the simulation does not hold! SimuTest_HPI";
            throw os.str();
        }
        const std::size_t q = static_cast<std::size_t>(it - s._QTL_name.begin());
        return PowerStats::TrueLocus{s._QTL_chs[q] + offset, s._QTL_site[q]};
    };
    for (std::size_t h = 0; h < simu._HPQI_eff.size(); ++h) {
        // Both must be zero to drop the interaction: one with effect 0 but a nonzero environment
        // variance is kept, with an AA effect of 0.
        if (CommFunc::FloatEqual(simu._HPQI_eff[h], 0.0) &&
            CommFunc::FloatEqual(simu._HPQIE_var[h], 0.0))
            continue;
        // Every effect list of the pair stays aligned: the interaction has
        // an AA effect (and AAE effects), every other kind is 0.
        PowerStats::Truth t = PowerStats::EmptyTruth(Table::Pair, E);
        t.loci = {locus(simu._host, simu._HPQI_QTL_H[h], 0),
                  locus(simu._pathogen, simu._HPQI_QTL_P[h], simu._host._chs_n)};
        t.eff[EffectTable::kAA] = {simu._HPQI_eff[h]};
        // A row with a single value is passed over. Otherwise copying stops at the shorter list:
        // with 3 slots and 2 values, the third slot keeps its starting value.
        if (h < simu._HPQIE.size() && simu._HPQIE[h].size() > 1)
            for (std::size_t e = 0; e < t.eff[EffectTable::kAAE].size() &&
                                    e < simu._HPQIE[h].size();
                 ++e)
                t.eff[EffectTable::kAAE][e] = simu._HPQIE[h][e];
        _true_epi.push_back(t);
    }
}
