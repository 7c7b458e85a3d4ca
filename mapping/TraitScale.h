// The unit in which the mapping engine tests and fits a trait.  Before the
// selectors, the genome scans and the full models see a trait, its
// observations are centred on their mean and divided by their standard
// deviation, so that F values, thresholds, peaks and positions do not depend
// on the trait's unit or offset (y -> a y + b), and the engine's absolute
// tolerances (the generalised inverse, the degenerate-test and variance-floor
// rules) and its sums of squares meet numbers of order one whatever the
// trait's magnitude.  The fitted full model is put back in the trait's unit
// (`Restore`), so every reported effect, standard error, population mean and
// genotype value is in the unit of the data file; F and P values, shares and
// heritabilities are the same in either unit.
//
// A value type: the model keeps one per trait.  Standardise may only be given
// finite values that are not all equal (the trait checks refuse the others
// first).
#pragma once

#include <string>
#include <vector>

class mixed_model;

struct TraitScale {
    double centre = 0.0;  // the trait's mean
    double scale = 1.0;   // its standard deviation

    // y := (y - mean) / sd (sd with divisor n); returns the mean and sd it
    // used.  Both are computed on the values divided by the power of two
    // just above their largest magnitude (exact), so no sum overflows or
    // underflows and a trait in another power-of-two unit gives the very
    // same values.  Never fails for finite values.
    static TraitScale Standardise(const std::string& trait, std::vector<double>& y);

    // Puts a model fitted to the standardised observations back in the
    // trait's unit (mixed_model::rescale): every fixed effect, prediction
    // and standard error times scale, the first mean_columns fixed effects
    // (the mean levels, whose indicator columns add up to one in every
    // observation) plus centre, every variance component and its standard
    // error times scale squared.  Throws, naming the trait, when an effect
    // or standard error in that unit is beyond the range of a double.
    void Restore(mixed_model& model, long mean_columns, const std::string& trait) const;
};
