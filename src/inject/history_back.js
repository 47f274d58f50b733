window.history.back();
