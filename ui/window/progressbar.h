#pragma once

#include "platform/ui/widget.h"

// A thin bar that fills with the accent colour as work proceeds and prints the percentage.
class ProgressBar : public Tempest::Widget {
  public:
    ProgressBar();

    // The fraction done, 0 to 1. Repaints only on a change; a NaN always counts as one.
    void  setValue(float v);
    float value() const { return fraction; }

  protected:
    void paintEvent(Tempest::PaintEvent& e) override;

  private:
    float fraction = 0.f;
};
