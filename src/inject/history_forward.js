window.history.forward();
