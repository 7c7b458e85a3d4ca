// data_BxFy: the population kind of any population bred from the F1 by a
// sequence of selfings, backcrosses to either parent and doubled-haploid
// steps (F3, BC1F2, doubled haploids from an F2, ...), population code 4.
// Instead of a closed formula it follows the breeding history: the priors by
// applying each step to the single-locus genotype frequencies, the transition
// matrix by applying each step to the distribution of the ten phase-known
// two-locus genotypes that starts from the F1.  Steps, in breeding order, in
// _cross_step: 0 selfing, 1 backcross to P1, 2 backcross to P2, -1 doubled
// haploids; any other value, and a history without steps, fail the load in
// calcu_qk.  The two-locus distributions are kept per recombination fraction
// (a small cache inside the object), since the probability walk asks for the
// same fraction once per marker code.  Created by the population factory,
// owned by the holder of the population object.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "population/data.h"

class data_BxFy : public data {
public:
    data_BxFy(long format, long popu_type, const std::vector<long>& cross);
    data_BxFy();
    ~data_BxFy() override;

    // Frequency of homozygotes, _qk[0] + _qk[2].
    double AddCoeff() const override;
    // H[i][j] = P(genotype i at the nearer locus, j at the next) / P(i) after
    // the history; rows of genotypes the history cannot produce stay 0.
    void calcu_H(std::vector<std::vector<double>>& H, double r, char code) const override;
    // _qk = the genotype frequencies after the history, from the F1 (0, 1, 0).
    void calcu_qk() override;

private:
    // Joint genotype probabilities J[i][j] of the nearer (i) and the next (j)
    // locus after the history, and g[i], those of the nearer locus alone.
    struct joint_dist {
        std::uint64_t key = 0;   // bit pattern of the recombination fraction
        bool used = false;
        double J[3][3] = {};
        double g[3] = {};
    };
    static constexpr std::size_t kJointSlots = 64;   // direct-mapped by r

    const joint_dist& joint_of(double r) const;
    // Throws "Invalid cross information! data_BxFy::AddCoeff" for a step
    // other than 0, 1, 2, -1.
    void check_steps() const;

    mutable std::array<joint_dist, kJointSlots> _joint;
};
