"""The parts of scripts/mutation-test."""
