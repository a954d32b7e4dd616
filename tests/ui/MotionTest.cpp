#include "ui/Motion.h"

#include <cmath>
#include <gtest/gtest.h>

namespace pixmoth::ui::motion {
namespace {

// A spring released one unit away from rest, as time passes.
double springOffset(double response, double dampingFraction, double t)
{
    const double w = 2 * M_PI / response;
    const double decay = std::exp(-dampingFraction * w * t);
    if (dampingFraction < 1) {
        const double wd = w * std::sqrt(1 - dampingFraction * dampingFraction);
        return decay * (std::cos(wd * t) + dampingFraction * w / wd * std::sin(wd * t));
    }
    return decay * (1 + w * t);
}

TEST(Motion, SteppedSpringFollowsTheContinuousSpring)
{
    const std::pair<double, double> springs[] = { { 0.45, 0.85 }, { 0.4, 0.85 }, { 0.3, 0.7 }, { 0.5, 1.0 } };
    for (const auto& [response, dampingFraction] : springs) {
        const auto [spring, damping] = springParameters(response, dampingFraction);
        // SpringAnimation's own stepping from 0 towards 1.
        double value = 0;
        double velocity = 0;
        for (int step = 1; step * springAnimationStepSeconds < 2 * response; ++step) {
            velocity += spring * (1 - value) - damping * velocity;
            value += velocity * springAnimationStepSeconds;
            // The stepped spring runs half a step ahead of the continuous one.
            const double t = (step + 0.5) * springAnimationStepSeconds;
            EXPECT_NEAR(value, 1 - springOffset(response, dampingFraction, t), 0.015)
                << response << " " << dampingFraction << " step " << step;
        }
        EXPECT_NEAR(value, 1, 0.01) << "settles within two responses";
    }
}

} // namespace
} // namespace pixmoth::ui::motion
