# Packaging and installation (to come).
