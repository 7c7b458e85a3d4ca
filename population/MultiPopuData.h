// MultiPopuData: several populations genotyped on one linkage map, mapped
// together as one population object.  It owns the populations (each loaded
// from its own data file by data_creator), reads the common map itself,
// checks that the populations fit together (the same environments, the same
// markers in the same order, the same traits), and answers the interface of
// data by stacking them: every per-observation list and every marker column
// is the concatenation of the populations' lists in population order, and the
// kinds' coefficients are averaged with weights proportional to the
// populations' numbers of genotypes.  Created by the factory's several-files
// form data_creator::malloc_data(format, map, data files); owned by the caller
// (in a mapping job, the marker-interval selector), which deletes it with its
// parts.  It may not be given fewer than two populations, nor populations
// that were not loaded on the map file it is given.
#pragma once

#include <string>
#include <vector>

#include "population/data.h"

class MultiPopuData : public data {
public:
    // Takes the populations over (in data-file order) when it is built; when
    // the constructor throws (too few populations, a map fault, a failed
    // check) they stay with the caller.
    MultiPopuData(long format, const std::string& map, const std::vector<data*>& popus);
    MultiPopuData();
    ~MultiPopuData() override;

    // Non-virtual steps of the constructor.  CheckData throws at the first
    // failed test; IntegrateData sets the total genotype count, the weights
    // and the marker names and count of the composite's own map.
    void CheckData();
    void IntegrateData();

    // Answered by the first population.
    const std::string& mk_name(long sn) const override;
    void mk_name(long lg, long i, std::string& left, std::string& right) const override;
    // Weighted by the populations' shares of the genotypes.
    double AddCoeff() const override;
    double DomiCoeff() const override;
    // 5 when a population shows dominance (its code is 5, 6 or 9) and the
    // weighted dominance coefficient is above 0.249; otherwise 0.
    long popu_type() const override;
    long ttl_mk_num() const override;
    long MaxMkLength() const override;
    long trait_num() const override;
    std::string& trait_name(long t) override;
    // Each observation's level is its own population's name.
    void Miu(long t, std::vector<std::string>& levels) override;
    long env_num() const override;
    std::vector<std::string> env_data(long t) override;
    // Shuffles of all observations together: populations are mixed freely.
    std::shared_ptr<const PermuLists> permu_seqs(long t, long n) override;
    void obs(long t, std::vector<double>& y) override;
    bool MapHetQTL() override;
    void X_mk_A(long t, std::vector<std::vector<double>>& X) override;
    void X_mk_D(long t, std::vector<std::vector<double>>& X) override;
    void xA(std::vector<double>& x, long t, long lg, long mk, double rL, double rR) override;
    void xD(std::vector<double>& x, long t, long lg, long mk, double rL, double rR) override;
    // The same records in every population.
    bool SameRecords(long t1, long t2) const override;

    long popu_num() const { return _popu_num; }
    const std::vector<double>& popu_weight() const { return _popu_weight; }
    data* popu(long i) const { return _popu_data[i]; }

private:
    long _popu_num = 0;
    std::vector<data*> _popu_data;      // owned once the constructor succeeds
    std::vector<double> _popu_weight;   // _gen_num of a population / total
    std::vector<double> _part;          // one population's column, reused
    std::vector<std::vector<double>> _part_X;
};
