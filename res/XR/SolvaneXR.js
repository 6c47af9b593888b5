// Shows the frames of a turntable or VR export and turns the product as the
// pointer drags: columns are steps around the product, rows steps over it.
(function () {
  "use strict";

  function clamp(value, low, high) { return Math.max(low, Math.min(high, value)); }
  function wrapIndex(value, count) { return ((value % count) + count) % count; }

  function Player(element, options) {
    this.element = element;
    this.options = options;
    this.uCount = Math.max(1, options.uCount | 0);
    this.vCount = Math.max(1, options.vCount | 0);
    this.u = clamp(options.uStart | 0, 0, this.uCount - 1);
    this.v = clamp(options.vStart | 0, 0, this.vCount - 1);
    this.uPosition = this.u;
    this.vPosition = this.v;
    this.zoom = 1;
    this.velocityU = 0;
    this.velocityV = 0;
    this.loaded = 0;
    this.failed = 0;
    this.frames = [];
    this.dragging = false;
    this.build();
    if (!options.downloadOnInteraction)
      this.preload();
    else
      this.show();
  }

  Player.prototype.base = function () {
    return this.options.folder + "/";
  };

  Player.prototype.frameName = function (v, u) {
    return v + "_" + u + "." + this.options.extension;
  };

  Player.prototype.build = function () {
    var self = this;
    var e = this.element;
    e.style.cursor = "url(" + this.base() + "files/xr_hand.gif), grab";
    this.image = document.createElement("img");
    this.image.alt = "";
    this.image.draggable = false;
    this.image.style.cssText = "position:absolute;left:0;top:0;width:100%;height:100%;object-fit:contain;" +
      "transform-origin:50% 50%;pointer-events:none;";
    e.appendChild(this.image);

    this.logo = document.createElement("img");
    this.logo.src = this.base() + "files/zv_logo.png";
    this.logo.alt = "";
    this.logo.style.cssText = "position:absolute;left:8px;bottom:8px;width:24px;height:24px;opacity:0.7;pointer-events:none;";
    e.appendChild(this.logo);

    if (this.options.showLoading) {
      this.loading = document.createElement("div");
      this.loading.style.cssText = "position:absolute;left:0;top:0;width:100%;height:100%;display:flex;" +
        "align-items:center;justify-content:center;pointer-events:none;";
      if (this.options.loadingIcon) {
        var icon = document.createElement("img");
        icon.src = this.base() + "files/" + this.options.loadingIcon;
        icon.alt = "";
        this.loading.appendChild(icon);
      }
      this.progress = document.createElement("span");
      this.progress.style.cssText = "font:14px sans-serif;color:#555;margin-left:8px;";
      this.loading.appendChild(this.progress);
      e.appendChild(this.loading);
    }

    if (this.options.allowFullscreen && e.requestFullscreen) {
      this.fullscreen = document.createElement("img");
      this.fullscreen.src = this.base() + "files/GoFullScreenIcon.png";
      this.fullscreen.alt = "Full screen";
      this.fullscreen.style.cssText = "position:absolute;right:8px;top:8px;width:24px;height:24px;cursor:pointer;";
      this.fullscreen.addEventListener("click", function (event) {
        event.stopPropagation();
        if (document.fullscreenElement)
          document.exitFullscreen();
        else
          e.requestFullscreen();
      });
      document.addEventListener("fullscreenchange", function () {
        self.fullscreen.src = self.base() + "files/" +
          (document.fullscreenElement ? "GoFixedSizeIcon.png" : "GoFullScreenIcon.png");
      });
      e.appendChild(this.fullscreen);
    }

    if (this.options.downScaleToBrowser) {
      e.style.maxWidth = "100%";
      var fit = function () {
        var width = Math.min(self.options.viewportWidth, e.parentNode ? e.parentNode.clientWidth : self.options.viewportWidth);
        if (width > 0)
          e.style.height = Math.round(width * self.options.viewportHeight / self.options.viewportWidth) + "px";
      };
      window.addEventListener("resize", fit);
      fit();
    }

    e.addEventListener("pointerdown", function (event) { self.pointerDown(event); });
    e.addEventListener("pointermove", function (event) { self.pointerMove(event); });
    e.addEventListener("pointerup", function (event) { self.pointerUp(event); });
    e.addEventListener("pointercancel", function (event) { self.pointerUp(event); });
    e.addEventListener("wheel", function (event) { self.wheel(event); }, { passive: false });
  };

  Player.prototype.preload = function () {
    if (this.frames.length)
      return;
    var self = this;
    var total = this.uCount * this.vCount;
    for (var v = 0; v < this.vCount; ++v) {
      for (var u = 0; u < this.uCount; ++u) {
        var frame = new Image();
        frame.onload = function () { self.loaded += 1; self.updateLoading(total); };
        frame.onerror = function () {
          self.failed += 1;
          console.error("SolvaneXR: could not load " + this.src);
          self.updateLoading(total);
        };
        frame.src = this.base() + this.frameName(v, u);
        this.frames.push(frame);
      }
    }
    this.show();
  };

  Player.prototype.updateLoading = function (total) {
    if (this.progress)
      this.progress.textContent = Math.round(100 * (this.loaded + this.failed) / total) + "%";
    if (this.loading && this.loaded + this.failed >= total)
      this.loading.style.display = "none";
  };

  Player.prototype.show = function () {
    var name = this.frameName(this.v, this.u);
    this.element.setAttribute("data-frame", this.v + "_" + this.u);
    this.image.src = this.base() + name;
    this.image.style.transform = "scale(" + this.zoom + ")";
  };

  Player.prototype.moveTo = function (uPosition, vPosition) {
    this.uPosition = this.options.uWrap ? uPosition : clamp(uPosition, 0, this.uCount - 1);
    this.vPosition = this.options.vWrap ? vPosition : clamp(vPosition, 0, this.vCount - 1);
    var u = wrapIndex(Math.round(this.uPosition), this.uCount);
    var v = wrapIndex(Math.round(this.vPosition), this.vCount);
    if (u !== this.u || v !== this.v) {
      this.u = u;
      this.v = v;
      this.show();
    }
  };

  Player.prototype.pointerDown = function (event) {
    this.preload();
    this.dragging = true;
    this.lastX = event.clientX;
    this.lastY = event.clientY;
    this.velocityU = this.velocityV = 0;
    if (this.element.setPointerCapture && event.pointerId !== undefined) {
      try { this.element.setPointerCapture(event.pointerId); } catch (e) { /* synthetic pointers */ }
    }
    this.element.style.cursor = "url(" + this.base() + "files/xr_cursor.gif), grabbing";
  };

  Player.prototype.pointerMove = function (event) {
    if (!this.dragging)
      return;
    var dx = event.clientX - this.lastX;
    var dy = event.clientY - this.lastY;
    this.lastX = event.clientX;
    this.lastY = event.clientY;
    var du = dx * this.options.uSensitivity * (this.options.uReverse ? -1 : 1);
    var dv = dy * this.options.vSensitivity * (this.options.vReverse ? -1 : 1);
    this.velocityU = du;
    this.velocityV = dv;
    this.moveTo(this.uPosition + du, this.vPosition + dv);
  };

  Player.prototype.pointerUp = function () {
    if (!this.dragging)
      return;
    this.dragging = false;
    this.element.style.cursor = "url(" + this.base() + "files/xr_hand.gif), grab";
    this.coast();
  };

  // After a release the product keeps turning, slowed by the damping.
  Player.prototype.coast = function () {
    var self = this;
    var damping = clamp(this.options.damping, 0, 0.999);
    function step() {
      if (self.dragging)
        return;
      self.velocityU *= damping;
      self.velocityV *= damping;
      if (Math.abs(self.velocityU) < 0.01 && Math.abs(self.velocityV) < 0.01)
        return;
      self.moveTo(self.uPosition + self.velocityU, self.vPosition + self.velocityV);
      window.requestAnimationFrame(step);
    }
    window.requestAnimationFrame(step);
  };

  Player.prototype.wheel = function (event) {
    if (this.options.minZoom === this.options.maxZoom && this.options.maxZoom === 1)
      return;
    event.preventDefault();
    var factor = event.deltaY < 0 ? 1.1 : 1 / 1.1;
    this.zoom = clamp(this.zoom * factor, this.options.minZoom, this.options.maxZoom);
    this.show();
  };

  Player.prototype.currentFrame = function () { return this.v + "_" + this.u; };
  Player.prototype.loadedFrames = function () { return this.loaded; };
  Player.prototype.failedFrames = function () { return this.failed; };

  var instances = {};

  window.SolvaneXR = {
    instances: instances,
    create: function (id, options) {
      var element = document.getElementById(id);
      if (!element) {
        console.error("SolvaneXR: no element " + id);
        return null;
      }
      var player = new Player(element, options);
      instances[id] = player;
      return player;
    }
  };
})();
