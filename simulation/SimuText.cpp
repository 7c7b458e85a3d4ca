#include "simulation/SimuText.h"

#include <cmath>

#include "population/data_text.h"

namespace SimuText {

long Integer(const std::string& token)
{
    return data_text::leading_long(token);
}

double Real(const std::string& token)
{
    const double v = data_text::leading_double(token);
    if (!std::isfinite(v)) throw "The number \"" + token + "\" in the parameter file is too large!";
    return v;
}

}  // namespace SimuText
