// The rules of the feature settings without widgets: text-size steps,
// their labels, snapping to the nearest step, and the two keys never equal.
#include "pages/setting/feat_rules.h"
#include "widget/custom_slider.h"

#include <gtest/gtest.h>

namespace {

using K = KeyboardSetType;

// The steps are compared exactly and in order, as other tests address them by index. The labels
// agree with 14 px times the step, rounded: 0.84 gives 11.76 and so 12px, 1.27 gives 17.78 and so
// 18px.
TEST(FeatRulesTest, EightStepsWithTheirPixelLabels) {
    const QList<double> steps = FeatRules::textScaleSteps();
    ASSERT_EQ(steps, (QList<double>{0.84, 1.0, 1.12, 1.27, 1.4, 1.55, 1.68, 1.84}));
    QStringList labels;
    for (double step : steps) labels << FeatRules::textScaleLabel(step);
    EXPECT_EQ(labels, (QStringList{"12px", "14px", "16px", "18px", "20px", "22px", "24px", "26px"}));
}

// Values outside the range go to the nearer end, so -3.0 gives 0.84 and 9.0 gives 1.84. Inside it
// the distance decides: 1.5 is 0.10 from 1.4 but 0.05 from 1.55.
TEST(FeatRulesTest, AValueSnapsToTheNearestStepATieToTheSmaller) {
    const struct {
        double stored;
        double shown;
    } cases[] = {
        {1.3, 1.27},   {1.27, 1.27}, {1.06, 1.0},  // 1.06 is halfway between 1.0 and 1.12
        {1.335, 1.27}, {1.76, 1.68},                // halfway too
        {0.0, 0.84},   {-3.0, 0.84}, {9.0, 1.84},   {1.841, 1.84}, {1.5, 1.55},
    };
    const QList<double> steps = FeatRules::textScaleSteps();
    for (const auto& c : cases) {
        EXPECT_EQ(FeatRules::snapTextScale(c.stored), c.shown) << c.stored;
        // The slider finds its index by its own function. Both must agree, or the knob would stand
        // on a different step from the size in use.
        EXPECT_EQ(steps[CustomSlider::indexOf(steps, c.stored)], c.shown) << "knob place of " << c.stored;
    }
}

// Eight points leave seven gaps over a travel of 320, so index i sits at i * 320 / 7. Index 1 is
// not a whole number, hence the tolerance.
TEST(FeatRulesTest, TheKnobSitsAtItsShareOfTheWidthLessOneCell) {
    EXPECT_EQ(CustomSlider::knobLeft(0, 340, 8), 0);
    EXPECT_EQ(CustomSlider::knobLeft(7, 340, 8), 320);
    EXPECT_NEAR(CustomSlider::knobLeft(1, 340, 8), 320.0 / 7, 1e-9);
}

// The eight cases are two states, two rows and two keys. No value comes back when the row already
// holds the key, which lets the caller tell "nothing to store" from a swap.
TEST(FeatRulesTest, ChoosingAKeyMovesTheOtherKeyAwayAndATickedBoxDoesNothing) {
    const FeatRules::Keys fresh{K::enter, K::enterAndShift};
    const FeatRules::Keys swapped{K::enterAndShift, K::enter};
    const struct {
        FeatRules::Keys current;
        bool sendRow;
        K key;
        std::optional<FeatRules::Keys> next;
    } cases[] = {
        {fresh, true, K::enter, std::nullopt},      {fresh, true, K::enterAndShift, swapped},
        {fresh, false, K::enterAndShift, std::nullopt}, {fresh, false, K::enter, swapped},
        {swapped, true, K::enterAndShift, std::nullopt}, {swapped, true, K::enter, fresh},
        {swapped, false, K::enter, std::nullopt},   {swapped, false, K::enterAndShift, fresh},
    };
    for (const auto& c : cases) {
        const auto next = c.sendRow ? FeatRules::chooseSend(c.current, c.key) : FeatRules::chooseLine(c.current, c.key);
        ASSERT_EQ(next.has_value(), c.next.has_value()) << c.sendRow << int(c.key);
        if (next) {
            EXPECT_EQ(*next, *c.next);
            EXPECT_NE(next->send, next->line);
        }
    }
}

}  // namespace
