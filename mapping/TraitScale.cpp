/*
 * Brings a trait's observations to mean 0 and standard deviation 1, and later passes the mean and
 * deviation used to a fitted model so that it can convert its estimates back.
 */
#include "mapping/TraitScale.h"

#include <cmath>
#include <sstream>

#include "mixed_model/mixed_model.h"

TraitScale TraitScale::Standardise(const std::string& /*trait*/, std::vector<double>& y)
{
    TraitScale unit;
    if (y.empty()) return unit;
    double largest = 0.0;
    for (double v : y)
        if (std::fabs(v) > largest) largest = std::fabs(v);
    if (!(largest > 0.0)) return unit;
    int exponent = 0;
    // For a largest magnitude of 6, frexp gives 0.75 with exponent 3, so the values are divided by
    // 8.
    std::frexp(largest, &exponent);

    // Values divided by 2^exponent (exactly) lie below 1 in magnitude.
    const double n = static_cast<double>(y.size());
    double sum = 0.0;
    for (double& v : y) {
        v = std::ldexp(v, -exponent);
        sum += v;
    }
    const double mean = sum / n;
    double ss = 0.0;
    for (double& v : y) {
        v -= mean;
        ss += v * v;
    }
    const double sd = std::sqrt(ss / n);
    for (double& v : y) v /= sd;

    // The scaled values lie below 1 in magnitude, so 0 < sd < 1 and the
    // scale is a finite double.
    unit.centre = std::ldexp(mean, exponent);
    // Centre and scale were found on the shrunken values, so both are multiplied back by
    // 2^exponent.
    unit.scale = std::ldexp(sd, exponent);
    return unit;
}

void TraitScale::Restore(mixed_model& model, long mean_columns, const std::string& trait) const
{
    // A false return from rescale is what leads to the throw below.
    if (model.rescale(centre, scale, mean_columns)) return;
    std::ostringstream os;
    os.precision(17);
    os << "Trait \"" << trait << "\": its effects in the unit of the data file (a standard "
       << "deviation of " << scale << ") are beyond the range of a double: rescale the trait!";
    throw os.str();
}
