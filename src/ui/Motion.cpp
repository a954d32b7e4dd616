#include "ui/Motion.h"

#include <cmath>
#include <complex>
#include <numbers>

namespace pixmoth::ui {

namespace motion {

SpringParameters springParameters(double response, double dampingFraction)
{
    // Chosen so that the stepped spring has the continuous spring's poles at every 16 ms step
    // (unit mass, stiffness (2π / response)², friction 2 · dampingFraction · 2π / response).
    const double dt = springAnimationStepSeconds;
    const double angularFrequency = 2 * std::numbers::pi / response;
    const std::complex<double> spread
        = angularFrequency * std::sqrt(std::complex<double>(dampingFraction * dampingFraction - 1, 0));
    const std::complex<double> centre(-dampingFraction * angularFrequency, 0);
    const double poleSum = (std::exp((centre + spread) * dt) + std::exp((centre - spread) * dt)).real();
    const double damping = 1 - std::exp(2 * centre.real() * dt);
    return { (2 - damping - poleSum) / dt, damping };
}

} // namespace motion

double Motion::spring(double response, double dampingFraction) const
{
    return motion::springParameters(response, dampingFraction).spring;
}

double Motion::damping(double response, double dampingFraction) const
{
    return motion::springParameters(response, dampingFraction).damping;
}

} // namespace pixmoth::ui
