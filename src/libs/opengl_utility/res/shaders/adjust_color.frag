// Colour adjustment of a displayed image: white balance, hue and
// saturation in HSV, then brightness and gamma.
uniform sampler2D tex;
uniform vec4 inv_white;
uniform float hue;
uniform float saturation;
uniform float inv_gamma;
uniform float brightness;

vec3 rgb2hsv(vec3 c)
{
    vec4 K = vec4(0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0);
    vec4 p = c.g < c.b ? vec4(c.b, c.g, K.w, K.z) : vec4(c.g, c.b, K.x, K.y);
    vec4 q = c.r < p.x ? vec4(p.x, p.y, p.w, c.r) : vec4(c.r, p.y, p.z, p.x);
    float d = q.x - min(q.w, q.y);
    float e = 1.0e-10;
    return vec3(abs(q.z + (q.w - q.y) / (6.0 * d + e)), d / (q.x + e), q.x);
}

vec3 hsv2rgb(vec3 c)
{
    vec4 K = vec4(1.0, 2.0 / 3.0, 1.0 / 3.0, 3.0);
    vec3 p = abs(fract(c.xxx + K.xyz) * 6.0 - K.www);
    return c.z * mix(K.xxx, clamp(p - K.xxx, 0.0, 1.0), c.y);
}

void main()
{
    vec4 color = texture2D(tex, gl_TexCoord[0].st) * inv_white;
    if (hue > 0.0 || saturation < 1.0) {
        vec3 hsv = rgb2hsv(color.rgb);
        hsv.x = mod(hsv.x + hue, 1.0);
        hsv.y *= saturation;
        color.rgb = hsv2rgb(hsv);
    }
    gl_FragColor = pow(brightness * color, vec4(inv_gamma));
}
