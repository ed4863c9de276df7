# Engine core: display tree, frame clock, tweens, timers, touch, scenes, rendering, harness.
target_sources(engine PRIVATE
)
