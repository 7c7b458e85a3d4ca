// SimuTest_HPI: the power study of host-pathogen interaction mapping.  Each
// replicate simulates a host-pathogen experiment (simu_HPI), loads the host
// and the pathogen as one host-pathogen population (the host's chromosomes
// followed by the pathogen's) and maps it; the truth is the host's QTL and
// pairs, the pathogen's QTL and pairs on the chromosomes of the joint map,
// and every host-pathogen interaction as an additive-by-additive pair, host
// locus first.  Scoring and the summary are the base's.  One object serves
// one study: construct, Run once, destroy.  Run is not virtual: it hides
// the base's and is called on this type.
//
// RunHPIReplicates is the replicate loop of the three host-pathogen studies
// (this one, SimuTest_HPI_H and SimuTest_HPI_P): they differ in the truth
// they capture in replicate 0, the populations they load and the
// environments they read.
#pragma once

#include <functional>
#include <string>

#include "simulation/SimuTest.h"

class data;
class simu_HPI;

class SimuTest_HPI : public SimuTest {
public:
    explicit SimuTest_HPI(long replicates);
    SimuTest_HPI();
    ~SimuTest_HPI() override;

    void Run(const std::string& param_file, const std::string& result_file);

    // The truth of the joint study: the host's QTL and pairs, then the
    // pathogen's with its chromosomes numbered after the host's, then the
    // interactions (GetHPIParInfo).
    void GetParInfo(const simu_HPI& simu);
    // Every interaction with an effect or an interaction-by-environment
    // variance, as a pair of the host QTL and the pathogen QTL whose AA
    // effect is the interaction's (every other effect 0).
    void GetHPIParInfo(const simu_HPI& simu);
};

// The replicate loop of a host-pathogen study: the summary checked first;
// per replicate a fresh simulation (the parameter file's seed read in
// replicate 0 only, the interaction effects from the fixed seeds), the
// truth captured in replicate 0, the environments read (the host's when
// host_envs, else none), the population loaded and mapped and everything
// released; then the scoring and the summary.
void RunHPIReplicates(SimuTest& study, const std::string& param_file,
                      const std::string& result_file,
                      const std::function<void(const simu_HPI&)>& capture,
                      const std::function<data*(const simu_HPI&)>& load, bool host_envs);
