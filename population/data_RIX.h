// data_RIX: the population kind of crosses between recombinant inbred lines
// (population code 9).  Its data file gives the marker genotypes of the
// parental inbred strains in the marker block and, in the trait block, one
// record per cross whose genotype label names mother and father joined by
// "x", "X" or "-" (e.g. "AxB").  When the missing-observation index is built
// the kind moves the strains aside as parents, forms the marker codes of
// every cross from its two parents (F1, F1P1 and F1P2 become 'H', '4', '5')
// and makes each trait record a genotype of its own.  Its permutation lists
// keep the father groups together.  Genetics are the immortalised F2's.
// Strain names are matched without regard to case; a strain name containing
// x, X or "-" cannot be named in a label, and the strains' own P1 and P2
// codes must differ from 'H', '4' and '5'.  Created by the population
// factory, owned by the holder of the population object.
#pragma once

#include <string>
#include <vector>

#include "population/data_IF2.h"

class data_RIX : public data_IF2 {
public:
    data_RIX(long format, long popu_type, const std::vector<long>& cross);
    data_RIX();
    ~data_RIX() override;

    // n permutations of the observations of trait t, each the father groups
    // in a shuffled order, every group's observations shuffled; the same
    // lists in every call and every run.
    std::shared_ptr<const PermuLists> permu_seqs(long t, long n) override;
    // As data::obs.
    void obs(long t, std::vector<double>& y) override;
    // Forms the crosses from the strains (see above) and indexes the
    // observations: record r is genotype r.  On failure the object is left
    // as it was.
    void RemoveMissObs() override;

    // Mother and father strain of every trait record, in record order, as
    // the labels write them.
    const std::vector<std::string>& get_obs_mother() const { return _obs_mother; }
    const std::vector<std::string>& get_obs_father() const { return _obs_father; }

protected:
    std::vector<std::string> _obs_mother;
    std::vector<std::string> _obs_father;
};
